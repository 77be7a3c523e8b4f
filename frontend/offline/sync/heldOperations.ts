/**
 * Operations held for a person (the service refused them, or they could not
 * be built): listed, discarded with everything that depends on them, their
 * provisional rows and their local changes, or retried. A retry enqueues the same change as a
 * new operation (the service keeps its answer to the old one, so the old id
 * would only be refused again), points its dependents at the new id, and
 * retries the dependents that were refused only because of it.
 */
import { dispatchPendingEnqueued } from '../pending/pendingEvents';
import { errorCode } from '../../foundation/contract/errorCodeContract';
import { enqueuePendingOperation } from '../pending/enqueuePendingOperation';
import { DENTAL_CREATE_KINDS, isDentalKind } from '../pending/operationKinds';
import { DENTAL_ENTITY_TABLES, replicaEntityIdOf, replicaRowKey, replicaTable, type DentalEntityType } from '../pending/replicaRows';
import { PROVISIONAL_ROW_TABLES } from '../pending/provisionalRows';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { queuedRecords, type OutboxRecord } from './outboxRecords';

export const DEPENDENCY_REJECTED = errorCode('DEPENDENCY_REJECTED');

export interface HeldOperation {
  id: string;
  kind: string;
  entityType: string | null;
  code: string | null;
  conflicted: boolean;
  clientCreatedAt: string;
  /** Only dental operations can be sent again as a new operation. */
  retryable: boolean;
}

export async function listHeldOperations(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<HeldOperation[]> {
  return (await queuedRecords(db, scopeKey))
    .filter((record) => record.needsAttention === true)
    .sort((a, b) => (a.sequenceNumber ?? 0) - (b.sequenceNumber ?? 0))
    .map((record) => ({
      id: record.id,
      kind: record.kind,
      entityType: typeof record.entityType === 'string' ? record.entityType : null,
      code: record.lastError?.code ?? null,
      conflicted: record.serverOutcome === 'conflicted',
      clientCreatedAt: record.clientCreatedAt,
      retryable: isDentalKind(record.kind),
    }));
}

/** The record and every queued record that depends on it, directly or through others. */
function withDependents(records: readonly OutboxRecord[], id: string): Set<string> {
  const closure = new Set([id]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const record of records) {
      if (!closure.has(record.id) && (record.dependsOn ?? []).some((dependency) => closure.has(dependency))) {
        closure.add(record.id);
        grew = true;
      }
    }
  }
  return closure;
}

async function relinkProvisionalRows(db: LocalDatabase, scopeKey: LocalScopeKey, from: ReadonlySet<string>, to: string | null): Promise<void> {
  for (const table of PROVISIONAL_ROW_TABLES) {
    const rows = db[table].where('scopeKey').equals(scopeKey).filter((row) => from.has(row._pendingOperationId as string));
    if (to === null) await rows.delete();
    else await rows.modify({ _pendingOperationId: to });
  }
}

/**
 * What the discarded operations had changed locally goes back to the service's
 * state: rows they created are removed, and when any of them changed or removed
 * an existing row the replica is rebuilt at its next cycle (a pull skips
 * entities with queued edits, so the service's row may never have arrived).
 */
async function undoLocalEffects(db: LocalDatabase, scopeKey: LocalScopeKey, discarded: readonly OutboxRecord[]): Promise<void> {
  let rebuild = false;
  for (const record of discarded) {
    const entityType = typeof record.entityType === 'string' ? record.entityType : null;
    const entityId = typeof record.entityId === 'string' ? record.entityId : null;
    if (!isDentalKind(record.kind) || entityType === null || entityId === null) continue;
    if (!DENTAL_CREATE_KINDS.has(record.kind) || !(entityType in DENTAL_ENTITY_TABLES)) {
      rebuild = true;
      continue;
    }
    const table = replicaTable(db, DENTAL_ENTITY_TABLES[entityType as DentalEntityType]);
    await table.delete(replicaRowKey(scopeKey, replicaEntityIdOf(entityType, entityId)));
  }
  if (rebuild) await db.scopeMeta.update(scopeKey, { dentalBootstrapComplete: false, dentalSyncCursor: null });
}

/** Discards a held operation, the queued operations that depend on it and their provisional rows; answers how many operations went. */
export async function discardHeldOperation(db: LocalDatabase, scopeKey: LocalScopeKey, id: string): Promise<number> {
  const tables = [...new Set([...PROVISIONAL_ROW_TABLES, ...Object.values(DENTAL_ENTITY_TABLES)])].map((table) => db[table]);
  const discarded = await db.transaction('rw', [db.pendingOperations, db.scopeMeta, ...tables], async () => {
    const records = await queuedRecords(db, scopeKey);
    const target = records.find((record) => record.id === id);
    if (!target || target.needsAttention !== true) return 0;
    const closure = withDependents(records, id);
    await db.pendingOperations.bulkDelete([...closure]);
    await relinkProvisionalRows(db, scopeKey, closure, null);
    await undoLocalEffects(db, scopeKey, records.filter((record) => closure.has(record.id)));
    return closure.size;
  });
  if (discarded > 0) dispatchPendingEnqueued(scopeKey);
  return discarded;
}

/** Sends a held dental operation again as a new operation; answers the new id, or null when there was nothing to retry. */
export async function retryHeldOperation(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  id: string,
  openPayload: (record: OutboxRecord) => Promise<unknown>,
): Promise<string | null> {
  const record = (await db.pendingOperations.get(id)) as OutboxRecord | undefined;
  if (!record || record.scopeKey !== scopeKey || record.needsAttention !== true || !isDentalKind(record.kind)) return null;
  const payload = await openPayload(record);
  const stillQueued = new Set((await queuedRecords(db, scopeKey)).map((queued) => queued.id));
  const envelope = record.envelope as { policyLeaseId: string; configVersion: number; rulesetVersion: number };
  const renewed = await enqueuePendingOperation(db, {
    scopeKey,
    kind: record.kind,
    branchId: String(record.branchId),
    envelope: { ...envelope, clientCreatedAt: new Date().toISOString() },
    entityType: String(record.entityType),
    entityId: String(record.entityId),
    payload,
    dependsOn: (record.dependsOn ?? []).filter((dependency) => stillQueued.has(dependency)),
    ...(Array.isArray(record.baseFields) ? { baseFields: record.baseFields as string[] } : {}),
  });
  const tables = PROVISIONAL_ROW_TABLES.map((table) => db[table]);
  const refusedDependents = await db.transaction('rw', [db.pendingOperations, ...tables], async () => {
    if (!(await db.pendingOperations.get(id))) {
      // Discarded meanwhile: the new operation must not outlive the person's decision.
      await db.pendingOperations.delete(renewed.id);
      return null;
    }
    await db.pendingOperations.delete(id);
    const dependents = (await queuedRecords(db, scopeKey)).filter((queued) => (queued.dependsOn ?? []).includes(id));
    for (const dependent of dependents) {
      await db.pendingOperations.update(dependent.id, { dependsOn: (dependent.dependsOn ?? []).map((dependency) => (dependency === id ? renewed.id : dependency)) });
    }
    await relinkProvisionalRows(db, scopeKey, new Set([id]), renewed.id);
    return dependents.filter((dependent) => dependent.needsAttention === true && dependent.lastError?.code === DEPENDENCY_REJECTED).map((dependent) => dependent.id);
  });
  if (refusedDependents === null) return null;
  for (const dependent of refusedDependents) await retryHeldOperation(db, scopeKey, dependent, openPayload);
  dispatchPendingEnqueued(scopeKey);
  return renewed.id;
}
