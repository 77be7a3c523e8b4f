/**
 * The local database handle of the signed-in runtime: one per
 * `openLocalDatabase` call, over the shared database, with its own active
 * scope. Every scoped operation fails while no scope is active.
 */
import { applyQuotaPressure, type EvictionResult } from './quotaPressure';
import { ensureDeviceId, replaceDeviceId } from './deviceIdentity';
import {
  recordInventoryMovement,
  recordSale,
  type RecordInventoryMovementInput,
  type RecordSaleInput,
} from './pending/commercialEnqueue';
import type { PendingOperationRecord } from './pending/pendingOperationRecord';
import type { LocalDatabase } from './localDatabase';
import { detectPendingLoss, recoverScope, type LocalRecoveryReason, type LocalRecoveryResult } from './localRecovery';
import type { CachedDocumentRow, PendingOperationRow, ReferenceKind, ReferenceRow } from './localRows';
import type { LocalScopeContext } from './localScopeContext';
import { getLocalState, type LocalStateSnapshot } from './localState';
import { defaultKeyValueStorage } from './localStorageKeys';
import { logoutScope, type LogoutPendingOperationsPolicy } from './logoutCleanup';
import { closeSharedLocalDatabase, openSharedLocalDatabase, type OpenLocalDatabaseEnvironment } from './openLocalDatabase';
import type { PayloadCipher } from './payloadCipher';
import {
  applyReferencePatch,
  readCachedDocument,
  readReference,
  writeCachedDocument,
  writeReference,
  type ReferencePatch,
} from './referenceData';
import { LOCAL_DB_NAME, LOCAL_SCHEMA_CURRENT } from './schemaHistory';
import { normalizeLocalScopeKey, type LocalScopeKey } from './scopeKey';
import { ensureScopeMeta, readScopeMeta, updateScopeMeta } from './scopeMeta';
import { defaultStorageManager } from './storageEstimate';
import { webViewOffline } from './runtime/webViewOffline';

export const NO_ACTIVE_SCOPE_MESSAGE = 'No active local scope';

export interface LocalDatabaseHandle {
  database(): LocalDatabase;
  activeScopeKey(): LocalScopeKey | null;
  setActiveScope(scopeKey: string | null): Promise<void>;
  readReference(kind: ReferenceKind, entityId: string): Promise<ReferenceRow | undefined>;
  writeReference(kind: ReferenceKind, entityId: string, payload: unknown): Promise<void>;
  readCachedDocument(documentId: string): Promise<CachedDocumentRow | undefined>;
  writeCachedDocument(documentId: string, payload: unknown): Promise<void>;
  /** Queues an offline sale or purchase; needs the network ("NETWORK_UNAVAILABLE") and the key ("CRYPTO_NOT_READY"). */
  recordSale(input: RecordSaleInput): Promise<PendingOperationRecord>;
  /** Queues a stock movement; same needs as `recordSale`. */
  recordInventoryMovement(input: RecordInventoryMovementInput): Promise<PendingOperationRecord>;
  listPending(): Promise<PendingOperationRow[]>;
  markSynced(): Promise<void>;
  ensureDeviceId(): Promise<string>;
  replaceDeviceId(deviceId: string): Promise<void>;
  getSyncCursor(): Promise<string | null>;
  setSyncCursor(cursor: string | null): Promise<void>;
  touchSyncComplete(): Promise<void>;
  applyReferencePatch(reference: ReferencePatch, fullRebuild: boolean): Promise<void>;
  applyQuotaPressure(): Promise<EvictionResult[]>;
  logoutScope(): Promise<LogoutPendingOperationsPolicy>;
  getState(): Promise<LocalStateSnapshot>;
  recover(reason: LocalRecoveryReason | string): Promise<LocalRecoveryResult>;
  detectPendingLoss(expectedPendingCount: number): Promise<string | null>;
  close(): Promise<void>;
}

export interface OpenLocalDatabaseOptions extends OpenLocalDatabaseEnvironment {
  /** The key module's payload functions; the local database never encrypts by itself. */
  cipher: PayloadCipher;
  /** Database name; "orvane-local" unless told. */
  name?: string;
  /** True when the web view reports no network; the web view's own flag unless told. */
  isOffline?: () => boolean;
}

export async function openLocalDatabase(options: OpenLocalDatabaseOptions): Promise<LocalDatabaseHandle> {
  const { db, recoveryMessage } = await openSharedLocalDatabase(options.name ?? LOCAL_DB_NAME, options);
  const storage = options.storage === undefined ? defaultKeyValueStorage() : options.storage;
  const storageManager = options.storageManager === undefined ? defaultStorageManager() : options.storageManager;
  const now = options.now ?? (() => new Date());
  const isOffline = options.isOffline ?? webViewOffline;
  let active: LocalScopeKey | null = null;

  const scoped = (): LocalScopeContext => {
    if (active === null) throw new Error(NO_ACTIVE_SCOPE_MESSAGE);
    return { db, scopeKey: active, cipher: options.cipher, storage, now };
  };
  /** Runs `operation` on the active scope; a missing scope rejects rather than throws. */
  const withScope = <T>(operation: (context: LocalScopeContext) => Promise<T>): Promise<T> => {
    try {
      return operation(scoped());
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const touch = (changes: Parameters<typeof updateScopeMeta>[2]) =>
    withScope(async (context) => {
      await updateScopeMeta(db, context.scopeKey, changes);
    });

  return {
    database: () => db,
    activeScopeKey: () => active,
    async setActiveScope(scopeKey) {
      active = scopeKey === null ? null : normalizeLocalScopeKey(scopeKey);
      if (active === null) return;
      await ensureScopeMeta(db, active);
      if (recoveryMessage !== null) await updateScopeMeta(db, active, { recoveryMessage, schemaVersion: LOCAL_SCHEMA_CURRENT });
    },
    readReference: (kind, entityId) => withScope((context) => readReference(context, kind, entityId)),
    writeReference: (kind, entityId, payload) => withScope((context) => writeReference(context, kind, entityId, payload)),
    readCachedDocument: (documentId) => withScope((context) => readCachedDocument(context, documentId)),
    writeCachedDocument: (documentId, payload) => withScope((context) => writeCachedDocument(context, documentId, payload)),
    recordSale: (input) =>
      withScope((context) => recordSale(db, context.scopeKey, input, { cipher: context.cipher, storage: context.storage, isOffline })),
    recordInventoryMovement: (input) =>
      withScope((context) => recordInventoryMovement(db, context.scopeKey, input, { cipher: context.cipher, storage: context.storage, isOffline })),
    async listPending() {
      if (active === null) return [];
      return db.pendingOperations.where('scopeKey').equals(active).toArray();
    },
    markSynced: () => touch({ lastSyncAt: now().toISOString() }),
    ensureDeviceId: () => withScope(ensureDeviceId),
    replaceDeviceId: (deviceId) => withScope((context) => replaceDeviceId(context, deviceId)),
    getSyncCursor: () => withScope(async (context) => (await readScopeMeta(db, context.scopeKey))?.syncCursor ?? null),
    setSyncCursor: (cursor) => touch({ syncCursor: cursor }),
    touchSyncComplete: () => touch({ lastSyncAt: now().toISOString(), syncState: 'idle' }),
    applyReferencePatch: (reference, fullRebuild) => withScope((context) => applyReferencePatch(context, reference, fullRebuild)),
    applyQuotaPressure: () => withScope(applyQuotaPressure),
    logoutScope: () => withScope(logoutScope),
    getState: () => withScope((context) => getLocalState(context, storageManager)),
    recover: (reason) => withScope((context) => recoverScope(context, reason)),
    detectPendingLoss: (expected) => withScope((context) => detectPendingLoss(context, expected)),
    close: () => closeSharedLocalDatabase(db),
  };
}
