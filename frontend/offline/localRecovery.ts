/**
 * Recovery of a damaged scope: preserved operations go back into the outbox,
 * reference data and cache are dropped to be fetched again, and the user is
 * told what happened. Pending-loss detection compares the outbox with what
 * the caller expected to find.
 */
import type { LocalScopeContext } from './localScopeContext';
import type { PendingOperationRow } from './localRows';
import { createScopeMetaDefaults, SCOPE_META_DEFAULTS } from './scopeMeta';
import type { ScopeMetaBase, ScopeMetaRow } from './scopeMetaRow';

export type LocalRecoveryReason = 'corruption_detected' | 'migration_failed';

export const CORRUPTION_ON_OPEN_MESSAGE = 'Local data was corrupted on open. Pending sales were salvaged where possible.';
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

/** Puts every preserved copy back into the outbox as salvaged; later copies of one operation overwrite earlier ones. */
async function salvagePreserved({ db, scopeKey, now }: LocalScopeContext): Promise<number> {
  return db.transaction('rw', [db.migrationRecovery, db.pendingOperations], async () => {
    const preserved = await db.migrationRecovery.where('scopeKey').equals(scopeKey).sortBy('id');
    const salvagedAt = now().toISOString();
    const byId = new Map<string, PendingOperationRow>();
    for (const copy of preserved) byId.set(copy.operation.id, { ...copy.operation, status: 'salvaged', salvagedAt });
    await db.pendingOperations.bulkPut([...byId.values()]);
    return byId.size;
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
