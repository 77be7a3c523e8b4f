/** The outbox of a scope changed: the window events that tell screens and the sync engine so (names and details in foundation/events/windowEvents.ts). */
import { defaultEventTarget, dispatchWindowEvent, onWindowEvent, PENDING_ENQUEUED_EVENT, SYNC_PUSHED_EVENT } from '../../foundation/events/windowEvents';

export function dispatchPendingEnqueued(scopeKey: string, target: EventTarget | null = defaultEventTarget()): void {
  dispatchWindowEvent(PENDING_ENQUEUED_EVENT, { scopeKey }, target);
}

function scopeOf(detail: unknown): unknown {
  return detail !== null && typeof detail === 'object' ? (detail as { scopeKey?: unknown }).scopeKey : undefined;
}

/**
 * Calls `listener` whenever the scope's outbox gained an operation or the sync
 * engine confirmed some; returns the function that stops listening.
 */
export function onPendingQueueChanged(scopeKey: string, listener: () => void, target: EventTarget | null = defaultEventTarget()): () => void {
  const handle = (detail: unknown) => {
    if (scopeOf(detail) === scopeKey) listener();
  };
  const stops = [onWindowEvent(PENDING_ENQUEUED_EVENT, handle, target), onWindowEvent(SYNC_PUSHED_EVENT, handle, target)];
  return () => stops.forEach((stop) => stop());
}
