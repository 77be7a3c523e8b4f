/**
 * What starts a replica cycle: the network coming back, promotion, a push
 * that confirmed operations, a ten-minute timer; the window coming to the
 * front and the realtime channel reopening too, unless a cycle ended less
 * than a minute ago. A realtime hint names the latest event.
 */
import { DENTAL_CHANGES_EVENT, OFFLINE_RUNTIME_PROMOTED_EVENT, REALTIME_OPEN_EVENT, SYNC_PUSHED_EVENT } from '../../foundation/events/windowEvents';
import type { ReplicaCycle } from './replicaCycle';

export const DENTAL_STATUS_PROBE_MS = 600_000;
export const FOREGROUND_STALE_AFTER_MS = 60_000;

export interface ReplicaTriggerOptions {
  cycle: ReplicaCycle;
  tenantId: string;
  online: () => boolean;
  /** Runs before each triggered cycle (the older queue's flush when there is no sync engine). */
  beforeCycle?: () => Promise<unknown>;
  now?: () => number;
}

export function attachReplicaTriggers(options: ReplicaTriggerOptions): () => void {
  const now = options.now ?? Date.now;
  const visible = () => typeof document === 'undefined' || document.visibilityState === 'visible';
  const runCycle = async (skipWhenFresh: boolean) => {
    await options.beforeCycle?.().catch(() => undefined);
    if (!options.online() || !visible()) return;
    const ended = options.cycle.lastCycleEndedAt();
    if (skipWhenFresh && ended !== null && now() - ended < FOREGROUND_STALE_AFTER_MS) return;
    await options.cycle.run();
  };
  const always = () => void runCycle(false);
  const unlessFresh = () => void runCycle(true);
  const onVisibility = () => {
    if (visible()) unlessFresh();
  };
  const onHint = (event: Event) => {
    const detail = (event as CustomEvent<{ tenantId?: unknown; latestEventId?: unknown }>).detail;
    if (!detail || detail.tenantId !== options.tenantId) return;
    options.cycle.notifyRemoteChange(typeof detail.latestEventId === 'string' ? detail.latestEventId : null);
  };
  const timer = setInterval(always, DENTAL_STATUS_PROBE_MS);
  window.addEventListener('online', always);
  window.addEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, always);
  window.addEventListener(SYNC_PUSHED_EVENT, always);
  window.addEventListener(REALTIME_OPEN_EVENT, unlessFresh);
  window.addEventListener(DENTAL_CHANGES_EVENT, onHint);
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    clearInterval(timer);
    window.removeEventListener('online', always);
    window.removeEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, always);
    window.removeEventListener(SYNC_PUSHED_EVENT, always);
    window.removeEventListener(REALTIME_OPEN_EVENT, unlessFresh);
    window.removeEventListener(DENTAL_CHANGES_EVENT, onHint);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}
