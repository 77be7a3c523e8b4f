/**
 * The outbox as the sync engine reads and settles it. Every settlement changes
 * a record only if it is still there (an update never recreates a row that
 * another path removed), and marks for one batch are written in one transaction.
 */
import type { OperationLastError } from '../../foundation/api/failureClass';
import type { LocalDatabase } from '../localDatabase';
import type { PendingOperationRow } from '../localRows';
import type { LocalScopeKey } from '../scopeKey';

export type OutboxServerOutcome = 'accepted' | 'duplicate' | 'conflicted' | 'rejected' | 'deferred';

/** The fields of an outbox record that the engine reads. */
export interface OutboxRecord extends PendingOperationRow {
  scopeKey: LocalScopeKey;
  kind: string;
  status: string;
  clientCreatedAt: string;
  sequenceNumber?: number;
  needsAttention?: boolean;
  attemptAt?: string | null;
  dependsOn?: string[];
  serverOutcome?: OutboxServerOutcome | null;
  lastError?: OperationLastError | null;
}

export interface OutboxCounts {
  pendingCount: number;
  inflightCount: number;
  failedCount: number;
  conflictedCount: number;
  oldestPendingAgeMs: number | null;
}

export async function scopeRecords(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<OutboxRecord[]> {
  return (await db.pendingOperations.where('scopeKey').equals(scopeKey).toArray()) as OutboxRecord[];
}

export async function queuedRecords(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<OutboxRecord[]> {
  return (await db.pendingOperations.where('[scopeKey+status]').equals([scopeKey, 'pending']).toArray()) as OutboxRecord[];
}

/** Queued records not held for attention, by sequence number, ties by creation time text. */
export async function listPushable(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<OutboxRecord[]> {
  const records = (await queuedRecords(db, scopeKey)).filter((record) => record.needsAttention !== true);
  return records.sort(
    (a, b) =>
      (a.sequenceNumber ?? Number.MAX_SAFE_INTEGER) - (b.sequenceNumber ?? Number.MAX_SAFE_INTEGER) ||
      (a.clientCreatedAt < b.clientCreatedAt ? -1 : a.clientCreatedAt > b.clientCreatedAt ? 1 : 0),
  );
}

/** Ids of the scope's queued records held for attention. */
export async function heldRecordIds(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<Set<string>> {
  return new Set((await queuedRecords(db, scopeKey)).filter((record) => record.needsAttention === true).map((record) => record.id));
}

/** No record of the scope stays marked in flight from an interrupted cycle. */
export async function clearScopeAttempts(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<void> {
  await db.pendingOperations
    .where('scopeKey')
    .equals(scopeKey)
    .filter((record) => (record as OutboxRecord).attemptAt != null)
    .modify({ attemptAt: null });
}

export async function markInFlight(db: LocalDatabase, ids: readonly string[], at: Date): Promise<void> {
  if (ids.length === 0) return;
  const attemptAt = at.toISOString();
  await db.transaction('rw', db.pendingOperations, async () => {
    for (const id of ids) await db.pendingOperations.update(id, { attemptAt });
  });
}

/** Clears the in-flight mark, recording why when a failure is given. */
export async function clearAttempts(db: LocalDatabase, ids: readonly string[], lastError?: OperationLastError): Promise<void> {
  if (ids.length === 0) return;
  const changes = lastError ? { attemptAt: null, lastError } : { attemptAt: null };
  await db.transaction('rw', db.pendingOperations, async () => {
    for (const id of ids) await db.pendingOperations.update(id, changes);
  });
}

export async function deferRecord(db: LocalDatabase, id: string, lastError: OperationLastError): Promise<void> {
  await db.pendingOperations.update(id, { attemptAt: null, serverOutcome: 'deferred', lastError });
}

/** Held back from pushing until a person looks at it. */
export async function holdForAttention(
  db: LocalDatabase,
  id: string,
  serverOutcome: OutboxServerOutcome | null,
  lastError: OperationLastError,
): Promise<void> {
  await db.pendingOperations.update(id, { needsAttention: true, serverOutcome, lastError, attemptAt: null });
}

export async function removeRecord(db: LocalDatabase, id: string): Promise<void> {
  await db.pendingOperations.delete(id);
}

export async function readOutboxCounts(db: LocalDatabase, scopeKey: LocalScopeKey, now: Date): Promise<OutboxCounts> {
  const counts: OutboxCounts = { pendingCount: 0, inflightCount: 0, failedCount: 0, conflictedCount: 0, oldestPendingAgeMs: null };
  let oldest: number | null = null;
  for (const record of await queuedRecords(db, scopeKey)) {
    if (record.needsAttention === true) {
      if (record.serverOutcome === 'conflicted') counts.conflictedCount += 1;
      else counts.failedCount += 1;
      continue;
    }
    counts.pendingCount += 1;
    if (record.attemptAt != null) counts.inflightCount += 1;
    const created = Date.parse(record.clientCreatedAt);
    if (Number.isFinite(created) && (oldest === null || created < oldest)) oldest = created;
  }
  counts.oldestPendingAgeMs = oldest === null ? null : Math.max(0, now.getTime() - oldest);
  return counts;
}
