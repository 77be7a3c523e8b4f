/** The window events that tell screens and the sync engine the outbox of a scope changed. */

export const PENDING_ENQUEUED_EVENT = 'n6:pending-enqueued';
export const SYNC_PUSHED_EVENT = 'n6:sync-pushed';

export interface PendingEnqueuedDetail {
  scopeKey: string;
}

/** The web view's window, when there is one. */
export function defaultEventTarget(): EventTarget | null {
  return typeof window === 'undefined' ? null : window;
}

export function dispatchPendingEnqueued(scopeKey: string, target: EventTarget | null = defaultEventTarget()): void {
  target?.dispatchEvent(new CustomEvent<PendingEnqueuedDetail>(PENDING_ENQUEUED_EVENT, { detail: { scopeKey } }));
}

function scopeOf(event: Event): unknown {
  const detail: unknown = event instanceof CustomEvent ? event.detail : undefined;
  return detail !== null && typeof detail === 'object' ? (detail as { scopeKey?: unknown }).scopeKey : undefined;
}

/**
 * Calls `listener` whenever the scope's outbox gained an operation or the sync
 * engine confirmed some; returns the function that stops listening.
 */
export function onPendingQueueChanged(scopeKey: string, listener: () => void, target: EventTarget | null = defaultEventTarget()): () => void {
  if (!target) return () => undefined;
  const handle = (event: Event) => {
    if (scopeOf(event) === scopeKey) listener();
  };
  target.addEventListener(PENDING_ENQUEUED_EVENT, handle);
  target.addEventListener(SYNC_PUSHED_EVENT, handle);
  return () => {
    target.removeEventListener(PENDING_ENQUEUED_EVENT, handle);
    target.removeEventListener(SYNC_PUSHED_EVENT, handle);
  };
}
