/**
 * The sync engine of one signed-in scope: drains the outbox into the clinic
 * service in cycles, one cycle at a time and one window at a time, and
 * publishes a status that the shell's indicators read.
 *
 * Back-off: failures grow the failure back-off (reset by any completed
 * cycle); deferrals grow a back-off of their own that only an acceptance
 * resets, so a queue the service keeps deferring is retried less and less
 * often instead of every second. Deferrals that only an event can clear (a
 * file still uploading, a dependency held for a person) arm no timer at all:
 * the upload or the person's decision triggers the next cycle.
 */
import type { LocalDatabase } from '../localDatabase';
import { dropSettledPreservedCopies } from '../localRecovery';
import type { LocalScopeKey } from '../scopeKey';
import type { WireBuildContext } from '../pending/wireOperation';
import { isDentalKind } from '../pending/operationKinds';
import { pushCommercialRecords } from './commercialPush';
import { pushDentalRecords } from './dentalPush';
import { recordOfflineEvent, noteOfflineSyncSucceeded, setOfflineGauges } from './offlineTelemetry';
import { heldRecordIds, listPushable, readOutboxCounts, startCycleRead, type OutboxRecord } from './outboxRecords';
import { emptyTally, type BridgeItem, type LegacyBridge, type PushRound, type RoundTally, type SyncUploadHooks } from './pushContext';
import { retryDelayMs } from './retrySchedule';
import { leaseKeeper, wireBuildContext, withCurrentLease } from './policyLease';
import type { PolicyLease } from './syncAnswers';
import { SYNC_PUSH_ROUNDS, syncLockName } from './syncConstants';
import { dispatchWindowEvent, SYNC_PUSHED_EVENT } from '../../foundation/events/windowEvents';
import { classifySyncError, failureRecordOf, type SyncFailureRecord } from './syncErrors';
import type { SyncTransport } from './syncTransport';
import { attachSyncTriggers, type SyncTrigger, type TriggerTargets } from './syncTriggers';

export type SyncEngineState = 'idle' | 'syncing' | 'failed' | 'paused';

export interface SyncEngineStatus {
  state: SyncEngineState;
  pendingCount: number;
  inflightCount: number;
  failedCount: number;
  conflictedCount: number;
  unlockRequiredCount: number;
  lastSuccessAt: string | null;
  lastError: SyncFailureRecord | null;
  nextRetryAt: string | null;
}

export interface SyncCycleResult {
  status: 'completed' | 'failed' | 'paused' | 'skipped' | 'locked';
  accepted: number;
  preserved: number;
  deferred: number;
}

/** The part of the Web Locks API the engine uses. */
export interface SyncLockManager {
  request<T>(name: string, options: { ifAvailable: true }, callback: (lock: unknown) => Promise<T>): Promise<T>;
}

export interface SyncEngineOptions {
  database: LocalDatabase;
  scopeKey: LocalScopeKey;
  tenantId: string;
  userId: string;
  transport: SyncTransport;
  resolveBranchId: () => string | null;
  canSync: () => boolean | Promise<boolean>;
  /** Opens a record's stored payload; fails when it cannot be decrypted. */
  openPayload: (record: OutboxRecord) => Promise<unknown>;
  legacyDentalFlush?: () => Promise<unknown>;
  legacyBridge?: LegacyBridge;
  uploads?: SyncUploadHooks;
  onCycleSuccess?: () => Promise<unknown> | unknown;
  onCycleStart?: () => void;
  onCycleEnd?: () => void;
  initialLastSuccessAt?: string | null;
  lockManager?: SyncLockManager | null;
  now?: () => Date;
  random?: () => number;
}

export interface SyncEngine {
  getStatus(): SyncEngineStatus;
  subscribe(listener: (status: SyncEngineStatus) => void): () => void;
  run(trigger?: SyncTrigger): Promise<SyncCycleResult>;
  refresh(): Promise<SyncEngineStatus>;
  attachTriggers(targets: TriggerTargets): () => void;
  dispose(): void;
}

/** A new engine's status: idle, nothing counted yet. */
export const IDLE_SYNC_STATUS: Readonly<SyncEngineStatus> = Object.freeze({
  state: 'idle',
  pendingCount: 0,
  inflightCount: 0,
  failedCount: 0,
  conflictedCount: 0,
  unlockRequiredCount: 0,
  lastSuccessAt: null,
  lastError: null,
  nextRetryAt: null,
});

/** The code of a cycle whose protocol fallback left dental records unsent. */
export const DENTAL_RECORDS_LEFT = 'DENTAL_RECORDS_LEFT';

const ZERO = { accepted: 0, preserved: 0, deferred: 0 } as const;

function defaultLockManager(): SyncLockManager | null {
  const locks = typeof navigator === 'undefined' ? undefined : (navigator as { locks?: SyncLockManager }).locks;
  return locks ?? null;
}

class CycleFailure extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'CycleFailure';
  }
}

export function createSyncEngine(options: SyncEngineOptions): SyncEngine {
  const now = options.now ?? (() => new Date());
  const random = options.random ?? Math.random;
  const lockManager = options.lockManager === undefined ? defaultLockManager() : options.lockManager;
  const db = options.database;
  const listeners = new Set<(status: SyncEngineStatus) => void>();
  let status: SyncEngineStatus = { ...IDLE_SYNC_STATUS, lastSuccessAt: options.initialLastSuccessAt ?? null };
  let current: Promise<SyncCycleResult> | null = null;
  let rerunRequested = false;
  const leases = leaseKeeper(options.transport, now);
  let backoffAttempt = 0;
  let deferralAttempt = 0;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let unlockRequired = 0;
  let disposed = false;
  let heldUploads = new Set<string>();

  function publish(changes: Partial<SyncEngineStatus>): void {
    status = { ...status, ...changes };
    for (const listener of [...listeners]) listener(status);
  }

  async function refresh(): Promise<SyncEngineStatus> {
    try {
      const counts = await readOutboxCounts(db, options.scopeKey, now());
      setOfflineGauges({
        pendingOperationCount: counts.pendingCount,
        failedOperationCount: counts.failedCount,
        conflictOperationCount: counts.conflictedCount,
        oldestPendingAgeMs: counts.oldestPendingAgeMs,
      });
      publish({
        pendingCount: counts.pendingCount,
        inflightCount: counts.inflightCount,
        failedCount: counts.failedCount,
        conflictedCount: counts.conflictedCount,
        unlockRequiredCount: unlockRequired,
      });
    } catch {
      // Counts are a display; a failed read leaves the last ones.
    }
    return status;
  }

  function cancelRetry(): void {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  }

  function scheduleRetry(attempt: number): void {
    if (disposed) return;
    const delay = retryDelayMs(attempt, random);
    cancelRetry();
    retryTimer = setTimeout(() => {
      retryTimer = null;
      void run('retry');
    }, delay);
    publish({ nextRetryAt: new Date(now().getTime() + delay).toISOString() });
  }

  async function succeed(accepted: number): Promise<void> {
    backoffAttempt = 0;
    // A settled operation's preserved copy must not come back in a later recovery.
    if (accepted > 0) await dropSettledPreservedCopies(db, options.scopeKey).catch(() => undefined);
    noteOfflineSyncSucceeded(now().getTime());
    publish({ state: 'idle', lastSuccessAt: now().toISOString(), lastError: null, nextRetryAt: null });
    try {
      await options.onCycleSuccess?.();
    } catch {
      // The success stands even when its bookkeeping fails.
    }
    if (accepted > 0) dispatchWindowEvent(SYNC_PUSHED_EVENT, { scopeKey: options.scopeKey, accepted });
  }

  function wireContext(deviceId: string, lease: PolicyLease): WireBuildContext {
    const who = { tenantId: options.tenantId, userId: options.userId, deviceId, selectedBranchId: options.resolveBranchId() ?? null };
    return wireBuildContext(who, lease);
  }

  /** Up to three rounds; a round repeats only while it made progress and left deferrals. */
  async function pushRounds(records: OutboxRecord[], heldIds: Set<string>, bridgeItems: BridgeItem[], round: Omit<PushRound, 'tally' | 'heldIds'>) {
    const total = emptyTally();
    let pushable = records;
    let held = heldIds;
    for (let index = 0; index < SYNC_PUSH_ROUNDS; index += 1) {
      const tally: RoundTally = emptyTally();
      const context: PushRound = { ...round, heldIds: held, tally };
      await pushCommercialRecords(
        context,
        pushable.filter((record) => !isDentalKind(record.kind)),
      );
      if (!total.dentalFellBack) {
        await pushDentalRecords(
          context,
          pushable.filter((record) => isDentalKind(record.kind)),
          index === 0 ? bridgeItems : [],
        );
      }
      total.accepted += tally.accepted;
      total.preserved += tally.preserved;
      total.deferred = tally.deferred;
      total.eventDeferred = tally.eventDeferred;
      total.dentalFellBack ||= tally.dentalFellBack;
      unlockRequired = tally.unlockRequired;
      if (tally.deferred === 0 || tally.accepted === 0) break;
      pushable = await listPushable(db, options.scopeKey);
      held = await heldRecordIds(db, options.scopeKey);
    }
    return total;
  }

  async function cycle(): Promise<SyncCycleResult> {
    if (!(await options.canSync())) {
      await refresh();
      return { status: 'skipped', ...ZERO };
    }
    cancelRetry();
    publish({ state: 'syncing', nextRetryAt: null });
    options.onCycleStart?.();
    try {
      const started = await startCycleRead(db, options.scopeKey);
      if (options.uploads) heldUploads = new Set(await options.uploads.run());
      const { pushable: records, heldIds } = options.uploads ? await startCycleRead(db, options.scopeKey) : started;
      const bridgeItems = options.legacyBridge ? await options.legacyBridge.list() : [];
      if (records.length === 0 && bridgeItems.length === 0) {
        unlockRequired = 0;
        await succeed(0);
        return { status: 'completed', ...ZERO };
      }
      const deviceId = await options.transport.ensureDevice();
      const env = {
        database: db,
        scopeKey: options.scopeKey,
        transport: options.transport,
        openPayload: options.openPayload,
        legacyDentalFlush: options.legacyDentalFlush,
        uploads: options.uploads,
        now,
      };
      const tally = await withCurrentLease(leases, deviceId, async (lease, attempt) => {
        // Sent again under a new lease: what the refused push left queued, read afresh.
        const again = attempt > 0 ? await startCycleRead(db, options.scopeKey) : null;
        const items = again && options.legacyBridge ? await options.legacyBridge.list() : bridgeItems;
        return pushRounds(again?.pushable ?? records, again?.heldIds ?? heldIds, items, {
          env,
          deviceId,
          wire: wireContext(deviceId, lease),
          heldUploads,
          bridge: options.legacyBridge,
        });
      });
      if (tally.dentalFellBack && (await listPushable(db, options.scopeKey)).some((record) => isDentalKind(record.kind))) {
        throw new CycleFailure(DENTAL_RECORDS_LEFT);
      }
      await succeed(tally.accepted);
      if (tally.accepted > 0) deferralAttempt = 0;
      if (tally.deferred > tally.eventDeferred) {
        scheduleRetry(deferralAttempt);
        deferralAttempt += 1;
      }
      return { status: 'completed', accepted: tally.accepted, preserved: tally.preserved, deferred: tally.deferred };
    } catch (error) {
      const classified = error instanceof CycleFailure ? { class: 'server' as const, code: error.code, pause: false } : classifySyncError(error);
      const failure = failureRecordOf(classified, now());
      recordOfflineEvent('sync_cycle_failed', failure.code);
      if (classified.pause) {
        publish({ state: 'paused', lastError: failure, nextRetryAt: null });
        return { status: 'paused', ...ZERO };
      }
      publish({ state: 'failed', lastError: failure });
      scheduleRetry(backoffAttempt);
      backoffAttempt += 1;
      return { status: 'failed', ...ZERO };
    } finally {
      options.onCycleEnd?.();
      await refresh();
    }
  }

  async function lockedCycle(): Promise<SyncCycleResult> {
    if (!lockManager) return cycle();
    return lockManager.request(syncLockName(options.scopeKey), { ifAvailable: true }, async (lock) =>
      lock === null ? { status: 'locked' as const, ...ZERO } : cycle(),
    );
  }

  async function runLoop(): Promise<SyncCycleResult> {
    let result = await lockedCycle();
    while (rerunRequested && !disposed && result.status === 'completed') {
      rerunRequested = false;
      const next = await lockedCycle();
      result = { status: next.status, accepted: result.accepted + next.accepted, preserved: result.preserved + next.preserved, deferred: next.deferred };
    }
    return result;
  }

  function run(trigger: SyncTrigger = 'manual'): Promise<SyncCycleResult> {
    void trigger;
    if (disposed) return Promise.resolve({ status: 'skipped', ...ZERO });
    if (current) {
      rerunRequested = true;
      return current;
    }
    current = runLoop().finally(() => {
      current = null;
      rerunRequested = false;
    });
    return current;
  }

  return {
    getStatus: () => status,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    run,
    refresh,
    attachTriggers: (targets) => attachSyncTriggers(targets, run, () => status.pendingCount, options.scopeKey),
    dispose() {
      disposed = true;
      cancelRetry();
      listeners.clear();
    },
  };
}
