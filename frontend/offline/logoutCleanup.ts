/**
 * Sign-out: the scope's reference data, cache and the whole dental replica
 * (records and file lists) go, with the flags that said the replica was
 * synced; the outbox, preserved operations, offline credentials, the
 * PIN-wrapped key, the offline install, blobs and uploads stay, so the same
 * user can unlock and sync them later.
 */
import type { LocalScopeContext } from './localScopeContext';
import { removeDentalQueryEntries } from './localStorageKeys';
import { DENTAL_FILE_TABLES, DENTAL_REPLICA_TABLES } from './schemaHistory';
import { createScopeMetaDefaults } from './scopeMeta';
import type { ScopeMetaChanges } from './scopeMetaRow';

export interface LogoutPendingOperationsPolicy {
  clearedReferenceData: true;
  clearedCache: true;
  pendingOperationsRetained: number;
  requiresExplicitAcknowledgement: boolean;
  message: string;
}

export const LOGOUT_CLEARED_MESSAGE = 'Local reference data and cache were cleared on logout.';

export function logoutRetainedMessage(count: number): string {
  return `${count} offline operation(s) are encrypted on this device and will sync after you sign in and unlock it again.`;
}

const RETAINED_STATUSES = ['pending', 'salvaged'];

/** The replica tables cleared on sign-out: every dental record table and every dental file table. */
export const SIGN_OUT_REPLICA_TABLES = [...DENTAL_REPLICA_TABLES, ...DENTAL_FILE_TABLES] as const;

/** Scope metadata after sign-out: no replica, no sync, no recovery text. */
const SIGNED_OUT_META: ScopeMetaChanges = {
  dentalSyncCursor: null,
  dentalBootstrapComplete: false,
  dentalSyncState: 'NOT_STARTED',
  dentalLastSyncAt: null,
  dentalLastError: null,
  dentalReplicaVersion: null,
  dentalFileReplicaVersion: null,
  lastSyncAt: null,
  recoveryMessage: null,
};

export async function logoutScope(context: LocalScopeContext): Promise<LogoutPendingOperationsPolicy> {
  const { db, scopeKey } = context;
  const retained = await db.pendingOperations
    .where('scopeKey')
    .equals(scopeKey)
    .filter((operation) => RETAINED_STATUSES.includes(operation.status))
    .count();
  const replicaTables = SIGN_OUT_REPLICA_TABLES.map((name) => db[name]);
  await db.transaction('rw', [db.scopeMeta, db.referenceRows, db.cachedDocuments, ...replicaTables], async () => {
    for (const table of [db.referenceRows, db.cachedDocuments, ...replicaTables]) {
      await table.where('scopeKey').equals(scopeKey).delete();
    }
    const meta = (await db.scopeMeta.get(scopeKey)) ?? createScopeMetaDefaults(scopeKey);
    await db.scopeMeta.put({ ...meta, ...SIGNED_OUT_META });
  });
  removeDentalQueryEntries(context.storage);
  context.cipher.clearActiveKey();
  return {
    clearedReferenceData: true,
    clearedCache: true,
    pendingOperationsRetained: retained,
    requiresExplicitAcknowledgement: retained > 0,
    message: retained > 0 ? logoutRetainedMessage(retained) : LOGOUT_CLEARED_MESSAGE,
  };
}
