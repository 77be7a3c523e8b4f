/** What starts a sync cycle: connectivity, promotion, realtime, new work, the window coming to the front, and a slow timer. */
import { OFFLINE_RUNTIME_PROMOTED_EVENT, PENDING_ENQUEUED_EVENT, REALTIME_OPEN_EVENT } from '../../foundation/events/windowEvents';
import { SYNC_PERIODIC_INTERVAL_MS } from './syncConstants';

export type SyncTrigger =
  | 'manual'
  | 'mount'
  | 'online'
  | 'promoted'
  | 'realtime'
  | 'enqueued'
  | 'foreground'
  | 'periodic'
  | 'retry'
  | 'dental-pull'
  | 'engine'
  | 'update'
  | 'recovery';

export interface TriggerTargets {
  window: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  document: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
  promotionEvent?: string;
}

function scopeOf(event: Event): unknown {
  const detail = (event as CustomEvent<unknown>).detail;
  return detail !== null && typeof detail === 'object' ? (detail as { scopeKey?: unknown }).scopeKey : undefined;
}

export function attachSyncTriggers(
  targets: TriggerTargets,
  run: (trigger: SyncTrigger) => unknown,
  pendingCount: () => number,
  scopeKey: string,
): () => void {
  const promotion = targets.promotionEvent ?? OFFLINE_RUNTIME_PROMOTED_EVENT;
  const onOnline = () => void run('online');
  const onPromoted = () => void run('promoted');
  const onRealtime = () => void run('realtime');
  const onEnqueued = (event: Event) => {
    const scope = scopeOf(event);
    // Work queued for another scope is another engine's.
    if (scope === undefined || scope === scopeKey) void run('enqueued');
  };
  const onVisibility = () => {
    if (targets.document.visibilityState === 'visible') void run('foreground');
  };
  const periodic = setInterval(() => {
    if (pendingCount() > 0) void run('periodic');
  }, SYNC_PERIODIC_INTERVAL_MS);

  targets.window.addEventListener('online', onOnline);
  targets.window.addEventListener(promotion, onPromoted);
  targets.window.addEventListener(REALTIME_OPEN_EVENT, onRealtime);
  targets.window.addEventListener(PENDING_ENQUEUED_EVENT, onEnqueued);
  targets.document.addEventListener('visibilitychange', onVisibility);
  return () => {
    clearInterval(periodic);
    targets.window.removeEventListener('online', onOnline);
    targets.window.removeEventListener(promotion, onPromoted);
    targets.window.removeEventListener(REALTIME_OPEN_EVENT, onRealtime);
    targets.window.removeEventListener(PENDING_ENQUEUED_EVENT, onEnqueued);
    targets.document.removeEventListener('visibilitychange', onVisibility);
  };
}
