import { afterEach, describe, expect, it } from 'vitest';
import { createLocalDatabase, type LocalDatabase } from './localDatabase';
import { createScopeMetaDefaults, ensureScopeMeta, listScopeMeta, readScopeMeta, updateScopeMeta } from './scopeMeta';
import { isolatedIndexedDb } from './testDatabase';

const TENANT = '0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b';
const USER = '0190a1b2-c3d4-7e5f-9a6b-000000000001';
const SCOPE = `${TENANT}:${USER}`;

let opened: LocalDatabase | undefined;
afterEach(() => {
  opened?.close();
  opened = undefined;
});

async function openDatabase(): Promise<LocalDatabase> {
  opened = createLocalDatabase('orvane-local', { dexie: isolatedIndexedDb() });
  await opened.open();
  return opened;
}

describe('scope metadata', () => {
  it('starts a scope with its identity and the defaults, nothing else', () => {
    expect(createScopeMetaDefaults(SCOPE)).toEqual({
      scopeKey: SCOPE,
      tenantId: TENANT,
      userId: USER,
      lastSyncAt: null,
      storageUsageBytes: 0,
      recoveryMessage: null,
      pendingLossMessage: null,
      schemaVersion: 13,
      deviceId: null,
      nextSequenceNumber: 0,
      syncCursor: null,
      syncState: 'idle',
      dentalSyncCursor: null,
      dentalBootstrapComplete: false,
      dentalSyncState: 'NOT_STARTED',
      dentalLastSyncAt: null,
      dentalLastError: null,
    });
  });

  it('creates the row once and then returns the stored one', async () => {
    const db = await openDatabase();
    expect(await readScopeMeta(db, SCOPE)).toBeUndefined();
    await ensureScopeMeta(db, SCOPE);
    await updateScopeMeta(db, SCOPE, { syncCursor: 'cursor-7' });
    expect(await ensureScopeMeta(db, SCOPE)).toMatchObject({ syncCursor: 'cursor-7', syncState: 'idle' });
    expect(await listScopeMeta(db)).toHaveLength(1);
  });

  it('updates a missing row by creating it with the defaults under the change', async () => {
    const db = await openDatabase();
    const stored = await updateScopeMeta(db, SCOPE, { lastSyncAt: '2026-01-02T03:04:05.000Z', keyMigration: 'migrated' });
    expect(stored).toEqual({ ...createScopeMetaDefaults(SCOPE), lastSyncAt: '2026-01-02T03:04:05.000Z', keyMigration: 'migrated' });
    expect(await readScopeMeta(db, SCOPE)).toEqual(stored);
  });
});
