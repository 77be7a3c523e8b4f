/**
 * The replica cycle of one scope: bootstrap when the replica is new, push
 * first, then pull the service's changes after the stored cursor; an expired
 * cursor rebuilds the replica only once no queued work could be lost.
 *
 * Sound forms this cycle keeps: the bootstrap's final cursor is the status
 * cursor read before the first page (changes made during a long bootstrap are
 * then pulled, never skipped); when the push answers "locked" (another window
 * is pushing this scope) the pull waits for a later cycle, since queued work
 * may not have reached the service yet.
 */
import { protectDentalReplicaForScope } from '../keys/protectPlaintextRows';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import type { DentalSyncState } from '../scopeMetaRow';
import { countPushableDentalOperations, hasAnyDentalOperation } from '../pending/pendingEntityIds';
import { protectDentalPendingOperationsForScope } from '../pending/protectPendingOperations';
import { PROVISIONAL_ENTITY_TYPES, removeSettledProvisionalRows } from '../pending/provisionalRows';
import { noteOfflineSyncSucceeded, offlineTelemetryReason, recordOfflineEvent } from '../sync/offlineTelemetry';
import type { SyncEngine } from '../sync/syncEngine';
import { isApiError } from '../../foundation/api/apiError';
import { DENTAL_SYNC_CURSOR_EXPIRED, V2_CURSOR_PREFIX, type DentalStatus, type ReplicaApi } from './replicaApi';
import {
  applyDentalBootstrapChunk,
  applyDentalPullChanges,
  CURRENT_FILE_REPLICA_VERSION,
  CURRENT_REPLICA_VERSION,
  DENTAL_SYNC_BOOTSTRAP_ORDER,
  DENTAL_SYNC_FILE_ENTITY_TYPES,
  getDentalSyncMeta,
  isFileEntityType,
  resetDentalReplicaForPatientScope,
  updateDentalSyncMeta,
  type DentalChange,
} from './replicaStore';
import { changeSummaryOf } from './changeSummary';
import type { DentalChangeSummary, DentalSyncAppliedDetail } from '../../foundation/events/windowEvents';
import { fetchFileReplica } from './fileReplica';

export const BOOTSTRAP_PAGE_LIMIT = 100;
export const PULL_PAGE_LIMIT = 200;
export const BOOTSTRAP_WORKERS = 2;
export const REBOOTSTRAP_ATTEMPTS = 2;


export interface ReplicaCycleOptions {
  database: LocalDatabase;
  scopeKey: LocalScopeKey;
  tenantId: string;
  api: ReplicaApi;
  ensureDevice: () => Promise<string>;
  engine: () => SyncEngine | null;
  /** The handle's active scope is this one and its key is active. */
  canRun: () => boolean;
  online: () => boolean;
  syncAllowed: () => boolean;
  legacyFlush?: () => Promise<{ flushed: number; failed: number }>;
  /** The state the screens see (OFFLINE is shown, not stored). */
  onState?: (state: DentalSyncState, error: string | null) => void;
  dispatchApplied?: (detail: DentalSyncAppliedDetail) => void;
  /** Sends recorded telemetry after a cycle (failures ignored). */
  flushTelemetry?: () => Promise<unknown>;
  now?: () => Date;
}

export interface ReplicaCycle {
  run(): Promise<void>;
  notifyRemoteChange(eventId: string | null): void;
  promote(entityType: string): void;
  lastCycleEndedAt(): number | null;
}

export function createReplicaCycle(options: ReplicaCycleOptions): ReplicaCycle {
  const db = options.database;
  const scopeKey = options.scopeKey;
  const now = options.now ?? (() => new Date());
  const promoted: string[] = [];
  let running = false;
  let followUp = false;
  let lastKnownEventId: string | null = null;
  let rebootstrapAttempts = 0;
  let lastEndedAt: number | null = null;

  async function setState(state: DentalSyncState, error: string | null, store = true): Promise<void> {
    if (store) await updateDentalSyncMeta(db, scopeKey, { dentalSyncState: state, dentalLastError: error }).catch(() => undefined);
    options.onState?.(state, error);
  }

  function bootstrapOrder(): string[] {
    const rest = DENTAL_SYNC_BOOTSTRAP_ORDER.filter((type) => !promoted.includes(type));
    return [...[...promoted].reverse(), ...rest];
  }

  /** Every page of one type; the next page is on its way while the current one is written. */
  async function fetchAllPages(deviceId: string, entity: string, onPage: (rows: Record<string, unknown>[]) => Promise<void>): Promise<void> {
    const request = (cursor: string | null) => options.api.bootstrap({ deviceId, entity, cursor, limit: BOOTSTRAP_PAGE_LIMIT });
    let cursor: string | null = null;
    let next = request(null);
    for (;;) {
      const page = await next;
      const last = page.done || page.nextCursor === null || page.nextCursor === cursor;
      if (!last) {
        cursor = page.nextCursor;
        next = request(cursor);
        // Awaited on the next turn; a failure while this page is written must not go unobserved.
        next.catch(() => undefined);
      }
      await onPage(page.rows);
      if (last) return;
    }
  }

  async function bootstrap(deviceId: string, status: DentalStatus, protocol2: boolean): Promise<void> {
    await setState('BOOTSTRAPPING', null);
    const queue = bootstrapOrder();
    const worker = async () => {
      for (let type = queue.shift(); type !== undefined; type = queue.shift()) {
        await fetchAllPages(deviceId, type, async (rows) => void (await applyDentalBootstrapChunk(db, scopeKey, type, rows, now())));
      }
    };
    await Promise.all(Array.from({ length: BOOTSTRAP_WORKERS }, worker));
    // The cursor read before the first page: whatever changed while the pages came is pulled next.
    const cursor = (protocol2 ? status.syncCursor : null) ?? status.latestEventId;
    await applyDentalPullChanges(db, scopeKey, [], { nextCursor: cursor, markBootstrapComplete: true, now: now() });
    await updateDentalSyncMeta(db, scopeKey, { dentalReplicaVersion: CURRENT_REPLICA_VERSION });
  }

  async function cycle(): Promise<void> {
    let fullRefresh = false;
    let rebootstrapped = false;
    const changedTypes = new Set<string>();
    const changedFileTypes = new Set<string>();
    const summaries: DentalChangeSummary[] = [];
    let errorText: string | null = null;

    await protectDentalPendingOperationsForScope(db, scopeKey).catch(() => 0);
    await protectDentalReplicaForScope(db, scopeKey).catch(() => 0);
    if (!options.online()) return setState('OFFLINE', null, false);
    if (!options.syncAllowed()) return;

    const deviceId = await options.ensureDevice();
    const engine = options.engine();
    let meta = await getDentalSyncMeta(db, scopeKey);
    const status = await options.api.status();
    const protocol2 = engine !== null || (meta.dentalSyncCursor ?? '').startsWith(V2_CURSOR_PREFIX);

    if (meta.dentalPatientScope !== status.patientScope) {
      if (meta.dentalPatientScope || status.patientScope === 'own') await resetDentalReplicaForPatientScope(db, scopeKey, status.patientScope);
      else await updateDentalSyncMeta(db, scopeKey, { dentalPatientScope: status.patientScope });
      meta = await getDentalSyncMeta(db, scopeKey);
    }
    if (!meta.dentalBootstrapComplete) {
      fullRefresh = true;
      await bootstrap(deviceId, status, protocol2);
      meta = await getDentalSyncMeta(db, scopeKey);
    }

    await setState('SYNCING', null);
    let pushBlocked = false;
    let pushFailed = false;
    if (engine) {
      const pushed = await engine.run('dental-pull');
      if (pushed.status === 'locked') pushBlocked = true;
      if (pushed.status === 'failed' || pushed.status === 'paused') {
        pushFailed = true;
        errorText = `DENTAL_PENDING_PUSH_FAILED:${engine.getStatus().lastError?.code ?? pushed.status}`;
      }
    } else if (options.legacyFlush) {
      try {
        const flushed = await options.legacyFlush();
        if (flushed.failed > 0) {
          pushFailed = true;
          errorText = `DENTAL_PENDING_FLUSH_FAILED:${flushed.failed}`;
        }
      } catch (error) {
        pushFailed = true;
        errorText = error instanceof Error && error.message ? error.message : 'DENTAL_PENDING_FLUSH_FAILED';
      }
    }

    if (engine && !fullRefresh && (meta.dentalReplicaVersion ?? 0) < CURRENT_REPLICA_VERSION && !(await hasAnyDentalOperation(db, scopeKey))) {
      for (const type of ['doctor', 'treatment', 'expense']) {
        await fetchAllPages(deviceId, type, async (rows) => void (await applyDentalBootstrapChunk(db, scopeKey, type, rows, now())));
        changedTypes.add(type);
      }
      await updateDentalSyncMeta(db, scopeKey, { dentalReplicaVersion: CURRENT_REPLICA_VERSION });
    }

    if (protocol2 && (meta.dentalFileReplicaVersion ?? 0) < CURRENT_FILE_REPLICA_VERSION && (fullRefresh || !(await hasAnyDentalOperation(db, scopeKey)))) {
      for (const type of DENTAL_SYNC_FILE_ENTITY_TYPES) {
        await fetchFileReplica(db, scopeKey, type, (entity, cursor) => options.api.bootstrap({ deviceId, entity, cursor, limit: BOOTSTRAP_PAGE_LIMIT }), now());
        changedFileTypes.add(type);
      }
      await updateDentalSyncMeta(db, scopeKey, { dentalFileReplicaVersion: CURRENT_FILE_REPLICA_VERSION });
    }

    let expired = false;
    let pulledToEnd = false;
    const wantsPull = !pushBlocked && (fullRefresh || lastKnownEventId === null || lastKnownEventId !== status.latestEventId);
    if (wantsPull) {
      let cursor = (await getDentalSyncMeta(db, scopeKey)).dentalSyncCursor ?? null;
      for (;;) {
        let page;
        try {
          page = await options.api.pull({ deviceId, cursor, limit: PULL_PAGE_LIMIT, ...(protocol2 ? { protocol: 2 as const } : {}) });
        } catch (error) {
          if (!protocol2 && isApiError(error) && error.code === DENTAL_SYNC_CURSOR_EXPIRED) {
            expired = true;
            break;
          }
          throw error;
        }
        if (page.cursorExpired) {
          expired = true;
          break;
        }
        const replicaChanges: DentalChange[] = [];
        const fileChanges: DentalChange[] = [];
        for (const change of page.changes) {
          if (isFileEntityType(change.entityType)) {
            if (!protocol2) continue;
            fileChanges.push({ ...change, op: change.op === 'delete' || change.payload === null ? 'delete' : 'upsert' });
            changedFileTypes.add(change.entityType);
          } else {
            replicaChanges.push(change);
          }
        }
        const applied = await applyDentalPullChanges(db, scopeKey, replicaChanges, { nextCursor: page.nextCursor, latestEventId: page.latestEventId, fileChanges, now: now() });
        for (const change of applied.applied) {
          if (isFileEntityType(change.entityType)) continue;
          changedTypes.add(change.entityType);
          summaries.push(changeSummaryOf(change));
        }
        const moved = page.nextCursor !== null && page.nextCursor !== cursor;
        cursor = page.nextCursor;
        if (page.done || !moved) {
          pulledToEnd = true;
          break;
        }
      }
    }

    if (expired) {
      recordOfflineEvent('cursor_expired');
      const pending = await countPushableDentalOperations(db, scopeKey);
      if (pending > 0 || pushFailed || pushBlocked) {
        recordOfflineEvent('rebootstrap_deferred', pending > 0 || pushBlocked ? 'PENDING_NOT_PUSHED' : 'PUSH_FAILED');
        errorText ??= 'DENTAL_REBOOTSTRAP_DEFERRED:PENDING_NOT_PUSHED';
      } else if (rebootstrapAttempts >= REBOOTSTRAP_ATTEMPTS) {
        recordOfflineEvent('rebootstrap_deferred', 'RETRY_LIMIT');
        errorText ??= 'DENTAL_REBOOTSTRAP_DEFERRED:RETRY_LIMIT';
      } else {
        rebootstrapAttempts += 1;
        await updateDentalSyncMeta(db, scopeKey, { dentalBootstrapComplete: false, dentalSyncCursor: null, dentalFileReplicaVersion: null });
        rebootstrapped = true;
      }
    } else if (pulledToEnd) {
      rebootstrapAttempts = 0;
    }

    lastKnownEventId = rebootstrapped || expired ? null : status.latestEventId;
    if (engine && pulledToEnd && !expired && !rebootstrapped) {
      const removed = await removeSettledProvisionalRows(db, scopeKey);
      if (removed > 0) for (const type of PROVISIONAL_ENTITY_TYPES) changedTypes.add(type);
    }

    await setState('READY', errorText);
    if (errorText === null) noteOfflineSyncSucceeded(now().getTime());
    await options.flushTelemetry?.().catch(() => undefined);
    if (fullRefresh || changedTypes.size > 0 || changedFileTypes.size > 0) {
      options.dispatchApplied?.({
        scopeKey,
        tenantId: options.tenantId,
        fullRefresh,
        entityTypes: [...changedTypes],
        fileEntityTypes: [...changedFileTypes],
        changes: summaries,
      });
    }
    if (rebootstrapped) followUp = true;
  }

  async function run(): Promise<void> {
    if (!options.canRun()) return;
    if (running) {
      followUp = true;
      return;
    }
    running = true;
    followUp = false;
    try {
      await cycle();
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : 'Dental sync failed';
      recordOfflineEvent('sync_cycle_failed', offlineTelemetryReason(error));
      await setState('ERROR', message);
    } finally {
      running = false;
      lastEndedAt = now().getTime();
      if (followUp) {
        followUp = false;
        queueMicrotask(() => void run());
      }
    }
  }

  return {
    run,
    notifyRemoteChange(eventId) {
      recordOfflineEvent('realtime_hint_received');
      if (eventId !== null && eventId === lastKnownEventId) return;
      if (running) {
        followUp = true;
        return;
      }
      void run();
    },
    promote(entityType) {
      const index = promoted.indexOf(entityType);
      if (index >= 0) promoted.splice(index, 1);
      promoted.push(entityType);
    },
    lastCycleEndedAt: () => lastEndedAt,
  };
}
