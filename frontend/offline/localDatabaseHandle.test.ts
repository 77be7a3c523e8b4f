import { afterEach, describe, expect, it } from 'vitest';
import { openLocalDatabase, NO_ACTIVE_SCOPE_MESSAGE, type LocalDatabaseHandle } from './localDatabaseHandle';
import { dropSettledPreservedCopies } from './localRecovery';
import type { MigrationRecoveryRow, PendingOperationRow } from './localRows';
import { SIGN_OUT_REPLICA_TABLES } from './logoutCleanup';
import { isolatedIndexedDb } from './testDatabase';
import { markingCipher, memoryStorage, type MarkingCipher } from './testLocalEnvironment';

const TENANT = '0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b';
const SCOPE = `${TENANT}:0190a1b2-c3d4-7e5f-9a6b-000000000001`;
const OTHER_SCOPE = `${TENANT}:0190a1b2-c3d4-7e5f-9a6b-000000000002`;
const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const handles: LocalDatabaseHandle[] = [];
afterEach(async () => {
  for (const handle of handles.splice(0)) await handle.close();
});

interface Opened {
  handle: LocalDatabaseHandle;
  cipher: MarkingCipher;
  storage: ReturnType<typeof memoryStorage>;
}

async function openHandle(scopeKey: string | null = SCOPE, storageEntries: Record<string, string> = {}): Promise<Opened> {
  const cipher = markingCipher(scopeKey);
  const storage = memoryStorage(storageEntries);
  const handle = await openLocalDatabase({ cipher, storage, storageManager: null, dexie: isolatedIndexedDb() });
  handles.push(handle);
  await handle.setActiveScope(scopeKey);
  return { handle, cipher, storage };
}

function operation(id: string, status: string, scopeKey = SCOPE): PendingOperationRow {
  return { id, scopeKey, status, payload: { id } };
}

describe('local database handle without an active scope', () => {
  it.each<[string, (handle: LocalDatabaseHandle) => Promise<unknown>]>([
    ['readReference', (handle) => handle.readReference('party', 'p-1')],
    ['writeCachedDocument', (handle) => handle.writeCachedDocument('offline-config', {})],
    ['ensureDeviceId', (handle) => handle.ensureDeviceId()],
    ['markSynced', (handle) => handle.markSynced()],
    ['getState', (handle) => handle.getState()],
    ['logoutScope', (handle) => handle.logoutScope()],
    ['applyQuotaPressure', (handle) => handle.applyQuotaPressure()],
  ])('refuses %s', async (_name, call) => {
    const { handle } = await openHandle(null);
    await expect(call(handle)).rejects.toThrow(NO_ACTIVE_SCOPE_MESSAGE);
  });

  it('lists no pending operations', async () => {
    const { handle } = await openHandle(null);
    await handle.database().pendingOperations.add(operation('op-1', 'pending'));
    expect(await handle.listPending()).toEqual([]);
  });
});

describe('activating a scope', () => {
  it('lower-cases the key and creates the metadata row once', async () => {
    const { handle } = await openHandle(null);
    await handle.setActiveScope(SCOPE.toUpperCase());
    expect(handle.activeScopeKey()).toBe(SCOPE);
    await handle.setSyncCursor('cursor-1');
    await handle.setActiveScope(SCOPE);
    expect(await handle.getSyncCursor()).toBe('cursor-1');
    expect(await handle.getState()).toMatchObject({ scopeKey: SCOPE, tenantId: TENANT, pendingCount: 0, syncState: 'idle', schemaVersion: 13 });
  });

  it('refuses a malformed scope key', async () => {
    const { handle } = await openHandle(null);
    await expect(handle.setActiveScope('tenant:user')).rejects.toThrow('Scope key must be tenantId:userId');
  });
});

describe('device id', () => {
  it('gives overlapping requests one new UUIDv7 and mirrors it in local storage', async () => {
    const { handle, storage } = await openHandle();
    const ids = await Promise.all([handle.ensureDeviceId(), handle.ensureDeviceId(), handle.ensureDeviceId()]);
    expect(new Set(ids).size).toBe(1);
    expect(ids[0]).toMatch(UUID_V7);
    expect(storage.getItem(`orvane.deviceId:${SCOPE}`)).toBe(ids[0]);
    expect(await handle.ensureDeviceId()).toBe(ids[0]);
  });

  it('adopts a device id found only in local storage', async () => {
    const kept = '0190a1b2-0000-7000-8000-0000000000aa';
    const { handle } = await openHandle(SCOPE, { [`orvane.deviceId:${SCOPE}`]: kept });
    expect(await handle.ensureDeviceId()).toBe(kept);
    expect((await handle.getState()).deviceId).toBe(kept);
  });
});

describe('reference rows and cached documents', () => {
  it('seals payloads while the key is active and reads them back within the scope only', async () => {
    const { handle } = await openHandle();
    await handle.writeReference('party', 'p-1', { name: 'Clinic supplier' });
    const stored = await handle.database().referenceRows.get(`${SCOPE}:party:p-1`);
    expect(stored?.payload).toEqual({ sealedFor: SCOPE, value: { name: 'Clinic supplier' } });
    expect((await handle.readReference('party', 'p-1'))?.payload).toEqual({ name: 'Clinic supplier' });
    await handle.setActiveScope(OTHER_SCOPE);
    expect(await handle.readReference('party', 'p-1')).toBeUndefined();
  });

  it('replaces the scope\'s reference rows on a full rebuild', async () => {
    const { handle } = await openHandle();
    await handle.applyReferencePatch({ parties: [{ id: 'old' }], products: [{ id: 'kept' }] }, false);
    await handle.applyReferencePatch({ parties: [{ id: 'new' }], products: [], configuration: { currency: 'EGP' } }, true);
    const keys = await handle.database().referenceRows.where('scopeKey').equals(SCOPE).primaryKeys();
    expect(keys.sort()).toEqual([`${SCOPE}:configuration:live`, `${SCOPE}:party:new`]);
  });
});

describe('quota pressure', () => {
  it('removes fifty cached documents per call, then reference rows, never pending operations', async () => {
    const { handle } = await openHandle();
    const db = handle.database();
    await db.cachedDocuments.bulkAdd(
      Array.from({ length: 120 }, (_, index) => ({ key: `${SCOPE}:doc-${index}`, scopeKey: SCOPE, documentId: `doc-${index}`, payload: {}, cachedAt: '' })),
    );
    await db.pendingOperations.add(operation('op-1', 'pending'));
    expect(await handle.applyQuotaPressure()).toEqual([
      { tier: 'cache', removed: 50 },
      { tier: 'reference', removed: 0 },
    ]);
    await handle.applyQuotaPressure();
    expect((await handle.applyQuotaPressure())[0]).toEqual({ tier: 'cache', removed: 20 });
    expect(await db.cachedDocuments.count()).toBe(0);
    expect(await handle.listPending()).toHaveLength(1);
  });
});

describe('sign-out cleanup', () => {
  async function signedInWithData(): Promise<Opened> {
    const opened = await openHandle(SCOPE, { 'orvane.dentalQuery:patients': '[]', 'orvane.other': 'kept' });
    const db = opened.handle.database();
    await db.pendingOperations.bulkAdd([operation('op-1', 'pending'), operation('op-2', 'salvaged'), operation('op-3', 'failed')]);
    for (const scopeKey of [SCOPE, OTHER_SCOPE]) {
      for (const name of SIGN_OUT_REPLICA_TABLES) {
        await db[name].add({ key: `${scopeKey}:${name}`, scopeKey, entityId: name, payload: {}, updatedAt: '', partyId: 'x' });
      }
    }
    await opened.handle.writeReference('product', 'pr-1', {});
    await opened.handle.writeCachedDocument('offline-dashboard', {});
    await opened.handle.markSynced();
    await db.scopeMeta.update(SCOPE, { dentalBootstrapComplete: true, dentalSyncState: 'READY', dentalSyncCursor: 'c', dentalFileReplicaVersion: 4 });
    return opened;
  }

  it('clears reference data, cache and every replica and file table of the scope in one go', async () => {
    const { handle, cipher, storage } = await signedInWithData();
    await handle.logoutScope();
    const db = handle.database();
    for (const name of SIGN_OUT_REPLICA_TABLES) {
      expect(await db[name].where('scopeKey').equals(SCOPE).count(), name).toBe(0);
      expect(await db[name].where('scopeKey').equals(OTHER_SCOPE).count(), name).toBe(1);
    }
    expect(SIGN_OUT_REPLICA_TABLES).toHaveLength(17);
    expect(await db.referenceRows.count()).toBe(0);
    expect(await db.cachedDocuments.count()).toBe(0);
    expect(await db.scopeMeta.get(SCOPE)).toMatchObject({
      lastSyncAt: null,
      recoveryMessage: null,
      dentalSyncCursor: null,
      dentalBootstrapComplete: false,
      dentalSyncState: 'NOT_STARTED',
      dentalFileReplicaVersion: null,
    });
    expect([...storage.entries.keys()]).toEqual(['orvane.other']);
    expect(cipher.clears).toBe(1);
  });

  it('keeps the outbox and asks for acknowledgement when operations are retained', async () => {
    const { handle } = await signedInWithData();
    expect(await handle.logoutScope()).toEqual({
      clearedReferenceData: true,
      clearedCache: true,
      pendingOperationsRetained: 2,
      requiresExplicitAcknowledgement: true,
      message: '2 offline operation(s) are encrypted on this device and will sync after you sign in and unlock it again.',
    });
    await handle.setActiveScope(null);
    await handle.setActiveScope(SCOPE);
    expect((await handle.listPending()).map((row) => row.id).sort()).toEqual(['op-1', 'op-2', 'op-3']);
  });

  it('says only that data was cleared when nothing is retained', async () => {
    const { handle } = await openHandle();
    expect(await handle.logoutScope()).toMatchObject({
      pendingOperationsRetained: 0,
      requiresExplicitAcknowledgement: false,
      message: 'Local reference data and cache were cleared on logout.',
    });
  });
});

describe('recovery', () => {
  it.each([
    ['corruption_detected', 'Local data was corrupted and has been rebuilt. Pending sales were preserved where possible.', 'Local data was corrupted and has been rebuilt. Pending sales were preserved where possible.'],
    ['migration_failed', 'A local database upgrade failed. The device remains usable; reference data will be refetched.', 'Local storage was recovered. Reference data will be refetched when online.'],
    ['disk_full', 'Local storage was recovered after an unexpected problem.', 'Local storage was recovered. Reference data will be refetched when online.'],
  ])('after %s salvages preserved operations and stores the recovery message', async (reason, stored, reported) => {
    const { handle } = await openHandle();
    const db = handle.database();
    await db.migrationRecovery.bulkAdd([
      { scopeKey: SCOPE, migrationVersion: 12, operation: operation('op-1', 'pending'), preservedAt: '' },
      { scopeKey: SCOPE, migrationVersion: 13, operation: operation('op-1', 'pending'), preservedAt: '' },
      { scopeKey: OTHER_SCOPE, migrationVersion: 13, operation: operation('op-9', 'pending', OTHER_SCOPE), preservedAt: '' },
    ]);
    await handle.writeCachedDocument('offline-config', {});
    await handle.setSyncCursor('cursor-3');
    const result = await handle.recover(reason);
    expect(result).toEqual({ recovered: true, salvagedOperations: 1, clearedReferenceAndCache: true, pendingLossMessage: null, recoveryMessage: reported });
    expect(await handle.listPending()).toEqual([expect.objectContaining({ id: 'op-1', status: 'salvaged', salvagedAt: expect.any(String) })]);
    expect(await db.cachedDocuments.count()).toBe(0);
    expect((await handle.getState()).recoveryMessage).toBe(stored);
    expect(await handle.getSyncCursor()).toBe('cursor-3');
  });
});

describe('salvage of preserved operations', () => {
  const copy = (migrationVersion: number, id: string, version: string, scopeKey = SCOPE): MigrationRecoveryRow => ({
    scopeKey,
    migrationVersion,
    operation: { ...operation(id, 'pending', scopeKey), payload: { version } },
    preservedAt: '',
  });

  /** Copies of op-a and op-b from the last two upgrades (plus one of another scope), with `outbox` as the live rows. */
  async function withPreservedCopies(outbox: string[]): Promise<LocalDatabaseHandle> {
    const { handle } = await openHandle();
    const db = handle.database();
    await db.migrationRecovery.bulkAdd([
      copy(12, 'op-a', 'older'),
      copy(12, 'op-b', 'older'),
      copy(13, 'op-a', 'newest'),
      copy(13, 'op-b', 'newest'),
      copy(13, 'op-9', 'other', OTHER_SCOPE),
    ]);
    await db.pendingOperations.bulkAdd(outbox.map((id) => ({ ...operation(id, 'failed'), payload: { version: 'live' } })));
    return handle;
  }

  const preservedIds = async (handle: LocalDatabaseHandle) =>
    (await handle.database().migrationRecovery.toArray()).map((row) => `${row.operation.id}@${row.migrationVersion}`).sort();
  const outbox = async (handle: LocalDatabaseHandle) =>
    Object.fromEntries((await handle.listPending()).map((row) => [row.id, [row.status, row.payload]]));

  it('restores only missing operations, from their newest copy, leaves live rows alone and deletes the copies it used', async () => {
    const handle = await withPreservedCopies(['op-b']);
    expect((await handle.recover('corruption_detected')).salvagedOperations).toBe(1);
    expect(await outbox(handle)).toEqual({ 'op-a': ['salvaged', { version: 'newest' }], 'op-b': ['failed', { version: 'live' }] });
    expect(await preservedIds(handle)).toEqual(['op-9@13', 'op-b@12', 'op-b@13']);
  });

  it('drops the copies of settled operations only, so a later recovery cannot bring them back', async () => {
    const handle = await withPreservedCopies(['op-a', 'op-b']);
    const db = handle.database();
    await db.pendingOperations.delete('op-a'); // settled by the sync engine
    expect(await dropSettledPreservedCopies(db, SCOPE)).toBe(2);
    expect(await preservedIds(handle)).toEqual(['op-9@13', 'op-b@12', 'op-b@13']);
    expect((await handle.recover('corruption_detected')).salvagedOperations).toBe(0);
    expect(await outbox(handle)).toEqual({ 'op-b': ['failed', { version: 'live' }] });
  });
});

describe('pending-loss detection', () => {
  const LOSS = 'Some offline sales could not be recovered from local storage. Check your records and contact support if a customer payment is missing.';

  it.each([
    ['an empty outbox when none was expected', 0, 0, null],
    ['as many operations as expected', 2, 2, null],
    ['fewer operations than expected', 1, 2, LOSS],
  ])('reports %s', async (_case, pendingCount, expected, message) => {
    const { handle } = await openHandle();
    await handle.database().pendingOperations.bulkAdd(Array.from({ length: pendingCount }, (_, index) => operation(`op-${index}`, 'pending')));
    expect(await handle.detectPendingLoss(expected)).toBe(message);
    expect((await handle.getState()).pendingLossMessage).toBe(message);
  });
});
