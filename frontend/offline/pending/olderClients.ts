/**
 * The paths kept for older clients, behind one door: the clinic areas queue
 * into the older online queue here (on a device offline without the sync
 * engine's new writes), and the engine replays that queue through the
 * ordinary dental endpoints and offers the even older clients' pending
 * documents to the version 2 push from here. Nothing else in the engine or the
 * areas imports the modules behind it.
 */
export { enqueueOlderQueueChange, type OlderQueueContext, type OlderQueuePayload, type OlderQueueReplicaChanges } from './olderQueueEnqueue';
export {
  flushDentalPendingMutations,
  listDentalPendingMutations,
  type DentalFlushResult,
  type DentalMutationReplay,
  type DentalMutationRequest,
} from './olderQueueFlush';
export { createLegacyDentalBridge, type LegacyBridgeItem, type LegacyDentalBridge } from './legacyDentalBridge';
