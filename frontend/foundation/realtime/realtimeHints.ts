/** What the signed-in runtime's hint listener does with a realtime message. */
import { dispatchDentalChanges } from './realtimeEvents';
import type { RealtimeMessage } from './realtimeMessages';

/** Resource types whose `update` asks the dental replica for a pull. */
export const DENTAL_HINT_RESOURCE_TYPES: ReadonlySet<string> = new Set(['dental_changes']);

/**
 * An `update` of dental changes becomes the dental change hint, named with
 * the listener's tenant id (the registry passes on only that tenant's
 * messages); every other message is left alone.
 */
export function handleRealtimeHint(tenantId: string, message: RealtimeMessage): void {
  if (message.kind !== 'update' || !DENTAL_HINT_RESOURCE_TYPES.has(message.resourceType)) return;
  dispatchDentalChanges({ tenantId, latestEventId: message.resourceId ?? null });
}
