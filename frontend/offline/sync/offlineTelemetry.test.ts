import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  flushOfflineTelemetry,
  noteOfflineSyncSucceeded,
  offlineTelemetryReason,
  recordOfflineEvent,
  resetOfflineTelemetry,
  setOfflineGauges,
  snapshotOfflineTelemetry,
  type OfflineTelemetryBody,
} from './offlineTelemetry';

beforeEach(() => resetOfflineTelemetry());

describe('recording', () => {
  it('counts per event and normalized reason, with unknown reasons folded together', () => {
    recordOfflineEvent('push_failed', 'rejected');
    recordOfflineEvent('push_failed', 'REJECTED');
    recordOfflineEvent('push_failed', 'not a reason!');
    recordOfflineEvent('push_failed', '9LIVES');
    recordOfflineEvent('sync_cycle_failed');
    expect(snapshotOfflineTelemetry().counters).toEqual([
      { event: 'push_failed', reason: 'REJECTED', count: 2 },
      { event: 'push_failed', reason: 'UNKNOWN', count: 2 },
      { event: 'sync_cycle_failed', count: 1 },
    ]);
  });

  it('keeps at most 64 keys and caps each count', () => {
    for (let i = 0; i < 70; i += 1) recordOfflineEvent('push_deferred', `CODE_${i}`);
    expect(snapshotOfflineTelemetry().counters).toHaveLength(64);
    for (let i = 0; i < 100_005; i += 1) recordOfflineEvent('push_deferred', 'CODE_0');
    expect(snapshotOfflineTelemetry().counters[0]?.count).toBe(100_000);
  });

  it('derives a reason from an error message head', () => {
    expect(offlineTelemetryReason(new Error('CURSOR_EXPIRED: too old'))).toBe('CURSOR_EXPIRED');
    expect(offlineTelemetryReason(new Error('something broke'))).toBe('UNKNOWN');
    expect(offlineTelemetryReason(42)).toBe('UNKNOWN');
  });

  it('rounds gauges, keeps null, ignores what is not a number, and raises the lag only when larger', () => {
    setOfflineGauges({ pendingOperationCount: 3.6, failedOperationCount: -2, oldestPendingAgeMs: null, conflictOperationCount: 'x' });
    noteOfflineSyncSucceeded(1_000);
    noteOfflineSyncSucceeded(6_000);
    noteOfflineSyncSucceeded(7_000);
    expect(snapshotOfflineTelemetry().gauges).toEqual({ pendingOperationCount: 4, failedOperationCount: 0, oldestPendingAgeMs: null, syncLagMs: 5_000 });
  });
});

describe('flushing', () => {
  it('posts once per interval, clears counters and the lag, and keeps them when the post fails', async () => {
    const bodies: OfflineTelemetryBody[] = [];
    recordOfflineEvent('sync_cycle_succeeded');
    noteOfflineSyncSucceeded(0);
    noteOfflineSyncSucceeded(10);
    expect(await flushOfflineTelemetry({ runtime: 'desktop', post: async (body) => void bodies.push(body), now: 1_000 })).toBe(true);
    expect(bodies[0]).toEqual({ runtime: 'desktop', counters: [{ event: 'sync_cycle_succeeded', count: 3 }], gauges: { syncLagMs: 10 } });
    expect(snapshotOfflineTelemetry()).toEqual({ counters: [], gauges: {} });

    recordOfflineEvent('push_failed', 'REJECTED');
    const post = vi.fn(async () => {});
    expect(await flushOfflineTelemetry({ runtime: 'desktop', post, now: 2_000 })).toBe(false);
    expect(post).not.toHaveBeenCalled();

    const failing = vi.fn(async () => {
      throw new Error('offline');
    });
    expect(await flushOfflineTelemetry({ runtime: 'desktop', post: failing, force: true, now: 3_000 })).toBe(false);
    expect(snapshotOfflineTelemetry().counters).toEqual([{ event: 'push_failed', reason: 'REJECTED', count: 1 }]);
  });

  it('sends nothing when nothing was recorded', async () => {
    const post = vi.fn(async () => {});
    expect(await flushOfflineTelemetry({ runtime: 'web', post, force: true })).toBe(false);
    expect(post).not.toHaveBeenCalled();
  });
});
