/**
 * Enqueueing into the older online queue: a change of one of its five kinds
 * queued for replay when the dental endpoints cannot be reached. It needs the
 * network or an active offline mirror ("NETWORK_UNAVAILABLE") and the scope's
 * key ("CRYPTO_NOT_READY"), and is queued like an offline write whose payload
 * also names the tenant. What the record says of its entity comes from the
 * kinds table: the entity type; the entity id at the kind's payload path, or,
 * for a kind that creates its entity, the body's id when it is a UUID, else the
 * operation's (which the push gives the body); and a change of an existing
 * entity waits for that entity's queued creation.
 */
import { KeyError } from '../keys/keyErrors';
import { createUuidV7 } from '../uuidV7';
import { requireOfflineKey, writeOffline, type DentalOfflineWriteContext } from './offlineWrite';
import { DENTAL_CREATE_KINDS, dentalKindRow, entityIdOfPayload, type DentalSafeQueueKind } from './operationKinds';
import { pendingOperationIdsFor } from './pendingDependencies';
import { isUuid, type PendingOperationRecord } from './pendingOperationRecord';
import type { ReplicaChange } from './replicaChanges';
import { webViewOffline } from '../runtime/webViewOffline';

export interface OlderQueueContext extends DentalOfflineWriteContext {
  /** True when the web view reports no network; the web view's own flag unless told. */
  isOffline?: () => boolean;
  /** True while the offline mirror of the clinic data is active on this device. */
  offlineMirrorActive?: () => boolean;
}

/** The kind's payload fields (the tenant is added). */
export type OlderQueuePayload = Record<string, unknown>;

/** The replica rows written with the operation, sealed beforehand. */
export type OlderQueueReplicaChanges = () => Promise<ReplicaChange[]>;

function creationKindsOf(entityType: string): ReadonlySet<string> {
  return new Set([...DENTAL_CREATE_KINDS].filter((kind) => dentalKindRow(kind).entityType === entityType));
}

/** The record's entity id and, for a new entity, the operation id chosen with it. */
function entityIdsOf(kind: DentalSafeQueueKind, payload: OlderQueuePayload): { entityId: string; operationId?: string } {
  if (dentalKindRow(kind).create) {
    const operationId = createUuidV7();
    const id = entityIdOfPayload(kind, payload);
    return { entityId: isUuid(id) ? id : operationId, operationId };
  }
  const entityId = entityIdOfPayload(kind, payload);
  if (entityId === null) throw new Error(`CLIENT_VALIDATION: a ${kind} payload names no entity`);
  return { entityId };
}

/**
 * Queues one change for the older queue. `replica` gives the replica rows
 * written in the same transaction; a failure to read or seal them leaves them
 * out (the change is what must be kept: the next pull corrects the replica).
 */
export async function enqueueOlderQueueChange(
  context: OlderQueueContext,
  kind: DentalSafeQueueKind,
  payload: OlderQueuePayload,
  replica?: OlderQueueReplicaChanges,
): Promise<PendingOperationRecord> {
  const offline = (context.isOffline ?? webViewOffline)();
  if (offline && !context.offlineMirrorActive?.()) throw new KeyError('NETWORK_UNAVAILABLE');
  requireOfflineKey(context);
  const row = dentalKindRow(kind);
  const ids = entityIdsOf(kind, payload);
  const dependsOn = row.create ? [] : await pendingOperationIdsFor(context.database, context.scopeKey, [ids.entityId], creationKindsOf(row.entityType));
  const replicaChanges = replica ? await replica().catch(() => []) : [];
  return writeOffline(context, { kind, entityType: row.entityType, ...ids, dependsOn, payload: { tenantId: context.tenantId, ...payload } }, replicaChanges);
}
