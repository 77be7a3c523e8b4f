/**
 * Recovery of a damaged scope: preserved operations go back into the outbox,
 * reference data and cache are dropped to be fetched again, and the user is
 * told what happened. Pending-loss detection compares the outbox with what
 * the caller expected to find.
 */
import type { LocalDatabase } from './localDatabase';
import type { LocalScopeContext } from './localScopeContext';
import type { PendingOperationRow } from './localRows';
import { createScopeMetaDefaults, SCOPE_META_DEFAULTS } from './scopeMeta';
import type { LocalScopeKey } from './scopeKey';
import type { ScopeMetaBase, ScopeMetaRow } from './scopeMetaRow';

export type LocalRecoveryReason = 'corruption_detected' | 'migration_failed';

export const CORRUPTION_ON_OPEN_MESSAGE = 'Local data was corrupted on open. Pending sales were salvaged where possible.';
/** Told when the database kept failing with errors that pass (busy disk, aborted open): nothing was found damaged or lost. */
export const UNAVAILABLE_ON_OPEN_MESSAGE =
  'Local data could not be opened, so a separate recovery store is in use. Nothing was deleted; the saved data will be opened again at the next start.';
export const PENDING_LOSS_MESSAGE =
  'Some offline sales could not be recovered from local storage. Check your records and contact support if a customer payment is missing.';

const STORED_RECOVERY_MESSAGES: Record<LocalRecoveryReason, string> = {
  corruption_detected: 'Local data was corrupted and has been rebuilt. Pending sales were preserved where possible.',
  migration_failed: 'A local database upgrade failed. The device remains usable; reference data will be refetched.',
};
const UNEXPECTED_RECOVERY_MESSAGE = 'Local storage was recovered after an unexpected problem.';
const REPORTED_RECOVERY_MESSAGE = 'Local storage was recovered. Reference data will be refetched when online.';

export interface LocalRecoveryResult {
  recovered: true;
  salvagedOperations: number;
  clearedReferenceAndCache: true;
  recoveryMessage: string;
  pendingLossMessage: null;
}

function storedRecoveryMessage(reason: string): string {
  return reason in STORED_RECOVERY_MESSAGES ? STORED_RECOVERY_MESSAGES[reason as LocalRecoveryReason] : UNEXPECTED_RECOVERY_MESSAGE;
}

/**
 * Puts back into the outbox, as salvaged, each operation of the scope that has
 * preserved copies but is missing from the outbox, from its newest copy; an
 * operation still in the outbox is never touched. The copies of a restored
 * operation are deleted with it: the outbox row now carries it.
 */
async function salvagePreserved({ db, scopeKey, now }: LocalScopeContext): Promise<number> {
  return db.transaction('rw', [db.migrationRecovery, db.pendingOperations], async () => {
    const preserved = await db.migrationRecovery.where('scopeKey').equals(scopeKey).sortBy('id');
    const newest = new Map<string, PendingOperationRow>();
    for (const copy of preserved) newest.set(copy.operation.id, copy.operation);
    const ids = [...newest.keys()];
    const live = await db.pendingOperations.bulkGet(ids);
    const missing = ids.filter((_, index) => live[index] === undefined);
    const salvagedAt = now().toISOString();
    await db.pendingOperations.bulkAdd(missing.map((id) => ({ ...(newest.get(id) as PendingOperationRow), scopeKey, status: 'salvaged', salvagedAt })));
    const restored = new Set(missing);
    await db.migrationRecovery.bulkDelete(preserved.filter((copy) => restored.has(copy.operation.id)).map((copy) => copy.id as number));
    return missing.length;
  });
}

/**
 * Deletes the preserved copies of every operation of the scope that is no longer
 * in the outbox: the sync engine calls this once operations have settled, so a
 * later recovery cannot bring a settled operation back. Only call it on an outbox
 * known to be whole; on a damaged one, recover first. Returns the copies deleted.
 */
export async function dropSettledPreservedCopies(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<number> {
  return db.transaction('rw', [db.migrationRecovery, db.pendingOperations], async () => {
    const preserved = await db.migrationRecovery.where('scopeKey').equals(scopeKey).toArray();
    const ids = [...new Set(preserved.map((copy) => copy.operation.id))];
    const live = await db.pendingOperations.bulkGet(ids);
    const settled = new Set(ids.filter((_, index) => live[index] === undefined));
    const doomed = preserved.filter((copy) => settled.has(copy.operation.id)).map((copy) => copy.id as number);
    await db.migrationRecovery.bulkDelete(doomed);
    return doomed.length;
  });
}

/** The activation fields of `meta`, defaults where absent (a row older than the schema version counts as version 1). */
function keptActivationFields(meta: ScopeMetaRow | undefined, scopeKey: string): ScopeMetaBase {
  const base = { ...createScopeMetaDefaults(scopeKey), schemaVersion: 1 };
  if (!meta) return base;
  const kept = Object.fromEntries(Object.keys(SCOPE_META_DEFAULTS).map((field) => [field, meta[field as keyof ScopeMetaBase] ?? base[field as keyof ScopeMetaBase]]));
  return { ...base, ...kept };
}

export async function recoverScope(context: LocalScopeContext, reason: LocalRecoveryReason | string): Promise<LocalRecoveryResult> {
  const salvagedOperations = await salvagePreserved(context);
  const { db, scopeKey } = context;
  await db.transaction('rw', [db.scopeMeta, db.referenceRows, db.cachedDocuments], async () => {
    await db.referenceRows.where('scopeKey').equals(scopeKey).delete();
    await db.cachedDocuments.where('scopeKey').equals(scopeKey).delete();
    const meta = await db.scopeMeta.get(scopeKey);
    // Fields beyond the activation set (key envelope, PIN wrap, offline install) stay as they are:
    // without them the salvaged operations could never be decrypted again.
    await db.scopeMeta.put({
      ...meta,
      ...keptActivationFields(meta, scopeKey),
      lastSyncAt: null,
      recoveryMessage: storedRecoveryMessage(reason),
    });
  });
  return {
    recovered: true,
    salvagedOperations,
    clearedReferenceAndCache: true,
    pendingLossMessage: null,
    recoveryMessage: reason === 'corruption_detected' ? storedRecoveryMessage(reason) : REPORTED_RECOVERY_MESSAGE,
  };
}

/** Reports (and stores) the pending-loss message when the outbox holds fewer operations than expected. */
export async function detectPendingLoss({ db, scopeKey }: LocalScopeContext, expectedPendingCount: number): Promise<string | null> {
  const [pendingCount, preservedCount] = await Promise.all([
    db.pendingOperations.where('scopeKey').equals(scopeKey).count(),
    db.migrationRecovery.where('scopeKey').equals(scopeKey).count(),
  ]);
  if (pendingCount >= expectedPendingCount || (preservedCount === 0 && expectedPendingCount === 0)) return null;
  await db.transaction('rw', db.scopeMeta, async () => {
    const meta = (await db.scopeMeta.get(scopeKey)) ?? createScopeMetaDefaults(scopeKey);
    await db.scopeMeta.put({ ...meta, pendingLossMessage: PENDING_LOSS_MESSAGE });
  });
  return PENDING_LOSS_MESSAGE;
}
