/** What the sync status indicator and the connectivity banner show, from the engine's status. */
import type { MessageKey } from '../../foundation/i18n/messageKeys';
import type { StatusTone } from '../../foundation/theme/statusPalette';
import type { SyncEngineStatus } from './syncEngine';

/** The connectivity banner's sync input (the shell's own type has the same shape). */
export interface BannerSyncInput {
  failed: boolean;
  syncing: boolean;
  pendingCount: number;
}

export type RollbackSafety = 'v2_enabled' | 'draining_v2_pending';

export interface SyncCounter {
  key: MessageKey;
  count: number;
  testId: string;
}

export interface SyncIndicatorView {
  titleKey: MessageKey;
  labelKey: MessageKey;
  /** The label uses the time of the last success. */
  labelIsTitle: boolean;
  tone: StatusTone;
  counters: SyncCounter[];
}

export function syncIndicatorView(status: SyncEngineStatus, rollbackSafety: RollbackSafety): SyncIndicatorView {
  const titleKey: MessageKey = status.lastSuccessAt ? 'sync.status.lastSuccess' : 'sync.status.neverSynced';
  const labelKey: MessageKey =
    rollbackSafety === 'draining_v2_pending'
      ? 'sync.status.rollbackDraining'
      : status.state === 'syncing'
        ? 'sync.status.syncing'
        : status.state === 'failed'
          ? 'sync.status.retrying'
          : status.state === 'paused'
            ? 'sync.status.paused'
            : titleKey;
  const warning = status.state === 'failed' || status.state === 'paused' || status.failedCount > 0 || status.conflictedCount > 0;
  const counters: SyncCounter[] = [
    { key: 'shell.pendingSync' as MessageKey, count: status.pendingCount, testId: 'sync-pending-count' },
    { key: 'sync.status.failed' as MessageKey, count: status.failedCount, testId: 'sync-failed-count' },
    { key: 'sync.status.conflicted' as MessageKey, count: status.conflictedCount, testId: 'sync-conflicted-count' },
    { key: 'sync.status.unlockRequired' as MessageKey, count: status.unlockRequiredCount, testId: 'sync-unlock-required-count' },
  ].filter((counter) => counter.count > 0);
  return { titleKey, labelKey, labelIsTitle: labelKey === titleKey, tone: warning ? 'warning' : 'success', counters };
}

/** The connectivity banner's input from the engine and the commercial runner. */
export function syncIndicatorsOf(runner: { syncState: string; pendingCount: number }, engine: SyncEngineStatus | null): BannerSyncInput {
  const failed =
    runner.syncState === 'attention_required' ||
    (runner.syncState === 'failed' && runner.pendingCount > 0) ||
    (engine?.state === 'failed' && engine.pendingCount > 0);
  const syncing = runner.syncState === 'syncing' || engine?.state === 'syncing';
  return { failed, syncing, pendingCount: runner.pendingCount };
}
