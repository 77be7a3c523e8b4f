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
  return sortedPushable(await queuedRecords(db, scopeKey));
}

function sortedPushable(queued: readonly OutboxRecord[]): OutboxRecord[] {
  return queued.filter((record) => record.needsAttention !== true).sort(
    (a, b) =>
      (a.sequenceNumber ?? Number.MAX_SAFE_INTEGER) - (b.sequenceNumber ?? Number.MAX_SAFE_INTEGER) ||
      (a.clientCreatedAt < b.clientCreatedAt ? -1 : a.clientCreatedAt > b.clientCreatedAt ? 1 : 0),
  );
}

/**
 * The start of a cycle in one read: no record stays marked in flight from an
 * interrupted cycle, and the pushable records and the held ids are returned.
 */
export async function startCycleRead(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<{ pushable: OutboxRecord[]; heldIds: Set<string> }> {
  const records = await scopeRecords(db, scopeKey);
  await updateExisting(
    db,
    records.filter((record) => record.attemptAt != null).map((record) => record.id),
    { attemptAt: null },
  );
  const queued = records.filter((record) => record.status === 'pending');
  return {
    pushable: sortedPushable(queued),
    heldIds: new Set(queued.filter((record) => record.needsAttention === true).map((record) => record.id)),
  };
}

/** Ids of the scope's queued records held for attention. */
export async function heldRecordIds(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<Set<string>> {
  return new Set((await queuedRecords(db, scopeKey)).filter((record) => record.needsAttention === true).map((record) => record.id));
}

/** Changes to existing records only (a key that is gone is skipped), in one transaction. */
async function updateExisting(db: LocalDatabase, ids: readonly string[], changes: Record<string, unknown>): Promise<void> {
  if (ids.length === 0) return;
  await db.pendingOperations.bulkUpdate(ids.map((key) => ({ key, changes })));
}

export async function markInFlight(db: LocalDatabase, ids: readonly string[], at: Date): Promise<void> {
  await updateExisting(db, ids, { attemptAt: at.toISOString() });
}

/** Clears the in-flight mark, recording why when a failure is given. */
export async function clearAttempts(db: LocalDatabase, ids: readonly string[], lastError?: OperationLastError): Promise<void> {
  await updateExisting(db, ids, lastError ? { attemptAt: null, lastError } : { attemptAt: null });
}

/**
 * The settlements of one batch's answer, written together: accepted records
 * deleted, the others changed only if they are still there.
 */
export class OutboxSettlement {
  private readonly deletes: string[] = [];
  private readonly updates: { key: string; changes: Record<string, unknown> }[] = [];

  remove(id: string): void {
    this.deletes.push(id);
  }

  defer(id: string, lastError: OperationLastError): void {
    this.updates.push({ key: id, changes: { attemptAt: null, serverOutcome: 'deferred', lastError } });
  }

  hold(id: string, serverOutcome: OutboxServerOutcome | null, lastError: OperationLastError): void {
    this.updates.push({ key: id, changes: { needsAttention: true, serverOutcome, lastError, attemptAt: null } });
  }

  clearAttempt(id: string, lastError?: OperationLastError): void {
    this.updates.push({ key: id, changes: lastError ? { attemptAt: null, lastError } : { attemptAt: null } });
  }

  async write(db: LocalDatabase): Promise<void> {
    if (this.deletes.length === 0 && this.updates.length === 0) return;
    await db.transaction('rw', db.pendingOperations, async () => {
      if (this.updates.length > 0) await db.pendingOperations.bulkUpdate(this.updates);
      if (this.deletes.length > 0) await db.pendingOperations.bulkDelete(this.deletes);
    });
  }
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
