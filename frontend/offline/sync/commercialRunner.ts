/**
 * The older synchroniser of commercial operations. With a sync engine present
 * it only asks the engine for a cycle; without one it pushes the queued
 * commercial records itself. Its state and pending count (every outbox record
 * of the scope) feed the connectivity banner and the update deferral.
 */
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { buildCommercialWireOperation } from '../pending/wireOperation';
import type { PendingOperationRecord } from '../pending/pendingOperationRecord';
import { isDentalKind } from '../pending/operationKinds';
import { busySignals } from './busySignals';
import { listPushable, scopeRecords, type OutboxRecord } from './outboxRecords';
import type { SyncEngine } from './syncEngine';
import { leaseKeeper, wireBuildContext, withCurrentLease } from './policyLease';
import type { SyncTransport } from './syncTransport';

export type SyncClientState = 'idle' | 'syncing' | 'failed' | 'attention_required';
export const SYNC_MAX_RETRY_ATTEMPTS = 8;

export interface CommercialRunnerSnapshot {
  syncState: SyncClientState;
  lastSyncAt: string | null;
  pendingCount: number;
  operationsNeedingAttention: number;
}

export interface CommercialRunnerOptions {
  database: LocalDatabase;
  scopeKey: LocalScopeKey;
  tenantId: string;
  userId: string;
  transport: SyncTransport;
  engine: () => SyncEngine | null;
  /** Scope active, network up, sync allowed and key active. */
  canRun: () => boolean;
  openPayload: (record: OutboxRecord) => Promise<unknown>;
  resolveBranchId: () => string | null;
  touchSyncComplete: () => Promise<void>;
  legacyDentalFlush?: () => Promise<unknown>;
  now?: () => Date;
}

export interface CommercialRunner {
  snapshot(): CommercialRunnerSnapshot;
  subscribe(listener: (snapshot: CommercialRunnerSnapshot) => void): () => void;
  runSync(): Promise<void>;
  /** Runs only when a commercial record is queued (start, network back, promotion, window in front). */
  runIfCommercialQueued(): Promise<void>;
  reloadCounts(): Promise<void>;
}

export function createCommercialRunner(options: CommercialRunnerOptions): CommercialRunner {
  const now = options.now ?? (() => new Date());
  const db = options.database;
  const listeners = new Set<(snapshot: CommercialRunnerSnapshot) => void>();
  let snapshot: CommercialRunnerSnapshot = { syncState: 'idle', lastSyncAt: null, pendingCount: 0, operationsNeedingAttention: 0 };
  let running = false;
  const leases = leaseKeeper(options.transport, now);

  function publish(changes: Partial<CommercialRunnerSnapshot>): void {
    snapshot = { ...snapshot, ...changes };
    for (const listener of [...listeners]) listener(snapshot);
  }

  async function reloadCounts(): Promise<void> {
    const records = await scopeRecords(db, options.scopeKey);
    const attention = records.filter((record) => record.needsAttention === true).length;
    publish({
      pendingCount: records.length,
      operationsNeedingAttention: attention,
      ...(attention > 0 ? { syncState: 'attention_required' as const } : {}),
    });
  }

  async function pushCommercialDirectly(deviceId: string): Promise<void> {
    const records = (await listPushable(db, options.scopeKey)).filter((record) => !isDentalKind(record.kind));
    if (records.length === 0) return;
    const who = { tenantId: options.tenantId, userId: options.userId, deviceId, selectedBranchId: options.resolveBranchId() };
    const answer = await withCurrentLease(leases, deviceId, async (lease) => {
      const context = wireBuildContext(who, lease);
      const operations = [];
      for (const record of records) {
        operations.push(buildCommercialWireOperation(record as unknown as PendingOperationRecord, await options.openPayload(record), context));
      }
      return options.transport.pushCommercial({ deviceId, operations });
    });
    const ids = new Set(records.map((record) => record.id));
    for (const result of answer.results) {
      if (!ids.has(result.operationId)) continue;
      if (result.outcome === 'accepted' || result.outcome === 'duplicate') {
        await db.pendingOperations.delete(result.operationId);
        continue;
      }
      await db.transaction('rw', db.pendingOperations, async () => {
        const record = (await db.pendingOperations.get(result.operationId)) as OutboxRecord | undefined;
        if (!record) return;
        const retryCount = (typeof record.retryCount === 'number' ? record.retryCount : 0) + 1;
        await db.pendingOperations.update(result.operationId, { retryCount, needsAttention: retryCount >= SYNC_MAX_RETRY_ATTEMPTS });
      });
    }
  }

  async function runSync(): Promise<void> {
    if (running || !options.canRun()) return;
    running = true;
    busySignals.beginSync();
    publish({ syncState: 'syncing' });
    try {
      const engine = options.engine();
      if (engine) {
        await engine.run('engine');
      } else {
        const deviceId = await options.transport.ensureDevice();
        await pushCommercialDirectly(deviceId);
        await options.touchSyncComplete();
        await options.legacyDentalFlush?.().catch(() => undefined);
      }
      publish({ syncState: 'idle', lastSyncAt: now().toISOString() });
    } catch {
      const records = await db.pendingOperations.where('scopeKey').equals(options.scopeKey).count();
      publish({ syncState: records > 0 ? 'failed' : 'idle' });
    } finally {
      running = false;
      busySignals.endSync();
      await reloadCounts().catch(() => undefined);
    }
  }

  return {
    snapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    runSync,
    async runIfCommercialQueued() {
      await reloadCounts();
      const queued = await listPushable(db, options.scopeKey);
      if (queued.some((record) => !isDentalKind(record.kind))) await runSync();
    },
    reloadCounts,
  };
}
