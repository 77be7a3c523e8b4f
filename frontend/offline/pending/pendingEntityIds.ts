/**
 * What the screens and the dental replica ask of the outbox: which entities
 * have queued dental work ("Pending sync"), how many dental records the engine
 * may push, and whether any dental record exists at all.
 */
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { isDentalKind } from './operationKinds';
import { asPendingOperationRecord, type PendingOperationRecord } from './pendingOperationRecord';

/** The scope's queued records: status "pending" and not held for attention. */
async function queuedDentalRecords(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<PendingOperationRecord[]> {
  const rows = await db.pendingOperations.where('[scopeKey+status]').equals([scopeKey, 'pending']).toArray();
  return rows.map(asPendingOperationRecord).filter((record) => isDentalKind(record.kind) && record.needsAttention !== true);
}

/** The entity ids of the scope's queued dental operations. */
export async function pendingEntityIds(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<Set<string>> {
  const records = await queuedDentalRecords(db, scopeKey);
  return new Set(records.map((record) => record.entityId).filter((id): id is string => typeof id === 'string'));
}

export async function countPushableDentalOperations(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<number> {
  return (await queuedDentalRecords(db, scopeKey)).length;
}

/** True when the scope's outbox holds a dental record of any status. */
export async function hasAnyDentalOperation(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<boolean> {
  const found = await db.pendingOperations
    .where('scopeKey')
    .equals(scopeKey)
    .filter((row) => isDentalKind(row.kind))
    .first();
  return found !== undefined;
}
