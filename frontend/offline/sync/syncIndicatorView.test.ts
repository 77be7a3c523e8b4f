import { describe, expect, it } from 'vitest';
import { IDLE_SYNC_STATUS, type SyncEngineStatus } from './syncEngine';
import { syncIndicatorsOf, syncIndicatorView } from './syncIndicatorView';

const idle: SyncEngineStatus = IDLE_SYNC_STATUS;

describe('the sync status indicator', () => {
  it.each([
    [{}, 'v2_enabled', 'sync.status.neverSynced', 'success'],
    [{ lastSuccessAt: '2026-12-13T09:00:00.000Z' }, 'v2_enabled', 'sync.status.lastSuccess', 'success'],
    [{ state: 'syncing' }, 'v2_enabled', 'sync.status.syncing', 'success'],
    [{ state: 'failed' }, 'v2_enabled', 'sync.status.retrying', 'warning'],
    [{ state: 'paused' }, 'v2_enabled', 'sync.status.paused', 'warning'],
    [{ conflictedCount: 1 }, 'v2_enabled', 'sync.status.neverSynced', 'warning'],
    [{ state: 'syncing' }, 'draining_v2_pending', 'sync.status.rollbackDraining', 'success'],
  ] as const)('%j (%s) reads %s in tone %s', (changes, safety, labelKey, tone) => {
    const view = syncIndicatorView({ ...idle, ...changes }, safety);
    expect([view.labelKey, view.tone]).toEqual([labelKey, tone]);
  });

  it('shows only the counters above zero', () => {
    const view = syncIndicatorView({ ...idle, pendingCount: 3, unlockRequiredCount: 1 }, 'v2_enabled');
    expect(view.counters.map((counter) => [counter.key, counter.count])).toEqual([
      ['shell.pendingSync', 3],
      ['sync.status.unlockRequired', 1],
    ]);
  });
});

describe('the connectivity banner input', () => {
  it.each([
    [{ syncState: 'attention_required', pendingCount: 0 }, null, { failed: true, syncing: false, pendingCount: 0 }],
    [{ syncState: 'failed', pendingCount: 2 }, null, { failed: true, syncing: false, pendingCount: 2 }],
    [{ syncState: 'failed', pendingCount: 0 }, null, { failed: false, syncing: false, pendingCount: 0 }],
    [{ syncState: 'idle', pendingCount: 4 }, { ...idle, state: 'syncing' as const }, { failed: false, syncing: true, pendingCount: 4 }],
    [{ syncState: 'idle', pendingCount: 4 }, { ...idle, state: 'failed' as const, pendingCount: 4 }, { failed: true, syncing: false, pendingCount: 4 }],
  ])('%j with engine %j', (runner, engine, expected) => {
    expect(syncIndicatorsOf(runner, engine)).toEqual(expected);
  });
});
