/**
 * Scope metadata: the row each scope gets on first use, and the helpers that
 * read and change it. Every change runs in a read-write transaction that
 * creates the row first when it is missing.
 */
import type { LocalDatabase } from './localDatabase';
import { LOCAL_SCHEMA_CURRENT } from './schemaHistory';
import { splitLocalScopeKey, type LocalScopeKey } from './scopeKey';
import type { ScopeMetaBase, ScopeMetaChanges, ScopeMetaRow } from './scopeMetaRow';

/** The fields a new scope metadata row starts with, besides its identity. */
export const SCOPE_META_DEFAULTS: Readonly<Omit<ScopeMetaBase, 'scopeKey' | 'tenantId' | 'userId'>> = {
  lastSyncAt: null,
  storageUsageBytes: 0,
  recoveryMessage: null,
  pendingLossMessage: null,
  schemaVersion: LOCAL_SCHEMA_CURRENT,
  deviceId: null,
  nextSequenceNumber: 0,
  syncCursor: null,
  syncState: 'idle',
  dentalSyncCursor: null,
  dentalBootstrapComplete: false,
  dentalSyncState: 'NOT_STARTED',
  dentalLastSyncAt: null,
  dentalLastError: null,
};

export function createScopeMetaDefaults(scopeKey: LocalScopeKey): ScopeMetaBase {
  const { tenantId, userId } = splitLocalScopeKey(scopeKey);
  return { scopeKey, tenantId, userId, ...SCOPE_META_DEFAULTS };
}

export function readScopeMeta(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<ScopeMetaRow | undefined> {
  return db.scopeMeta.get(scopeKey);
}

/** Every scope's metadata: the cold-unlock scope chooser is the only reader across scopes. */
export function listScopeMeta(db: LocalDatabase): Promise<ScopeMetaRow[]> {
  return db.scopeMeta.toArray();
}

/** The scope's metadata row, created with the defaults when missing. */
export function ensureScopeMeta(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<ScopeMetaRow> {
  return db.transaction('rw', db.scopeMeta, async () => {
    const existing = await db.scopeMeta.get(scopeKey);
    if (existing) return existing;
    const created = createScopeMetaDefaults(scopeKey);
    await db.scopeMeta.add(created);
    return created;
  });
}

/** Applies `changes` to the scope's metadata (creating the row first) and returns the stored row. */
export function updateScopeMeta(db: LocalDatabase, scopeKey: LocalScopeKey, changes: ScopeMetaChanges): Promise<ScopeMetaRow> {
  return db.transaction('rw', db.scopeMeta, async () => {
    const current = await ensureScopeMeta(db, scopeKey);
    const next: ScopeMetaRow = { ...current, ...changes };
    await db.scopeMeta.put(next);
    return next;
  });
}
