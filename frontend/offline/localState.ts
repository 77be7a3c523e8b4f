/** The local state record the settings screen and the signed-in runtime show. */
import type { LocalScopeContext } from './localScopeContext';
import { LOCAL_SCHEMA_CURRENT } from './schemaHistory';
import { splitLocalScopeKey, type LocalScopeKey } from './scopeKey';
import type { CommercialSyncState } from './scopeMetaRow';
import { readStorageFigures, type StorageManagerLike } from './storageEstimate';

export type OfflineAuthMode = 'online' | 'offline_unlocked' | 'locked' | 'expired';

export interface LocalStateSnapshot {
  scopeKey: LocalScopeKey;
  tenantId: string;
  userId: string;
  pendingCount: number;
  lastSyncAt: string | null;
  syncState: CommercialSyncState;
  operationsNeedingAttention: number;
  deviceId: string | null;
  storageUsageBytes: number;
  storageQuotaBytes: number | null;
  storagePersistent: boolean;
  referenceRowCount: number;
  cachedDocumentCount: number;
  recoveryMessage: string | null;
  pendingLossMessage: string | null;
  schemaVersion: number;
  offlineAuthExpiresAt?: string;
  offlineAuthMode?: OfflineAuthMode;
}

export async function getLocalState(context: LocalScopeContext, storageManager: StorageManagerLike | null): Promise<LocalStateSnapshot> {
  const { db, scopeKey } = context;
  const [meta, pendingCount, operationsNeedingAttention, referenceRowCount, cachedDocumentCount] = await db.transaction(
    'r',
    [db.scopeMeta, db.pendingOperations, db.referenceRows, db.cachedDocuments],
    () =>
      Promise.all([
        db.scopeMeta.get(scopeKey),
        db.pendingOperations.where('scopeKey').equals(scopeKey).count(),
        db.pendingOperations
          .where('scopeKey')
          .equals(scopeKey)
          .filter((operation) => operation.needsAttention === true)
          .count(),
        db.referenceRows.where('scopeKey').equals(scopeKey).count(),
        db.cachedDocuments.where('scopeKey').equals(scopeKey).count(),
      ]),
  );
  const figures = await readStorageFigures(storageManager);
  const { tenantId, userId } = splitLocalScopeKey(scopeKey);
  return {
    scopeKey,
    tenantId,
    userId,
    pendingCount,
    lastSyncAt: meta?.lastSyncAt ?? null,
    syncState: meta?.syncState ?? 'idle',
    operationsNeedingAttention,
    deviceId: meta?.deviceId ?? null,
    storageUsageBytes: figures.usageBytes,
    storageQuotaBytes: figures.quotaBytes,
    storagePersistent: figures.persistent,
    referenceRowCount,
    cachedDocumentCount,
    recoveryMessage: meta?.recoveryMessage ?? null,
    pendingLossMessage: meta?.pendingLossMessage ?? null,
    schemaVersion: meta?.schemaVersion ?? LOCAL_SCHEMA_CURRENT,
  };
}
