/**
 * The realtime channel's window events: its state (open, closed) and the
 * dental change hint that the dental replica turns into a pull (names and
 * details in foundation/events/windowEvents.ts).
 */
import {
  DENTAL_CHANGES_EVENT,
  dispatchWindowEvent,
  onWindowEvent,
  REALTIME_CLOSE_EVENT,
  REALTIME_OPEN_EVENT,
  type DentalChangesDetail,
  type RealtimeCloseDetail,
} from '../events/windowEvents';

export function dispatchRealtimeOpen(): void {
  dispatchWindowEvent(REALTIME_OPEN_EVENT, undefined);
}

export function dispatchRealtimeClose(detail: RealtimeCloseDetail): void {
  dispatchWindowEvent(REALTIME_CLOSE_EVENT, detail);
}

export function dispatchDentalChanges(detail: DentalChangesDetail): void {
  dispatchWindowEvent(DENTAL_CHANGES_EVENT, detail);
}

function isDentalChangesDetail(value: unknown): value is DentalChangesDetail {
  if (typeof value !== 'object' || value === null) return false;
  const { tenantId, latestEventId } = value as Record<string, unknown>;
  return typeof tenantId === 'string' && (latestEventId === null || typeof latestEventId === 'string');
}

/** Calls `handler` for every dental change hint; returns the function that stops listening. */
export function subscribeToDentalChanges(handler: (detail: DentalChangesDetail) => void): () => void {
  return onWindowEvent(DENTAL_CHANGES_EVENT, (detail) => {
    if (isDentalChangesDetail(detail)) handler(detail);
  });
}
