import { afterEach, describe, expect, it } from 'vitest';
import { PLACEHOLDER_BRANCH_ID } from './fixedIds';
import { createLocalDatabase, type LocalDatabase } from './localDatabase';
import { LOCAL_DB_NAME, LOCAL_SCHEMA_CURRENT } from './schemaHistory';
import { isolatedIndexedDb } from './testDatabase';

const SCOPE_A = '0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b:0190a1b2-c3d4-7e5f-9a6b-000000000001';
const SCOPE_B = '0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b:0190a1b2-c3d4-7e5f-9a6b-000000000002';

const opened: LocalDatabase[] = [];
afterEach(() => {
  for (const db of opened.splice(0)) db.close();
});

function track(db: LocalDatabase): LocalDatabase {
  opened.push(db);
  return db;
}

/** Primary key and indices of every table, as Dexie reports them. */
function schemaOf(db: LocalDatabase): Record<string, string[]> {
  return Object.fromEntries(
    db.tables.map((table) => [table.name, [table.schema.primKey.src, ...table.schema.indexes.map((index) => index.src).sort()]]),
  );
}

const DENTAL_ROW = ['key', 'entityId', 'scopeKey'];
const DENTAL_FILE = ['key', '[scopeKey+partyId]', 'entityId', 'scopeKey'];

const CURRENT_SCHEMA: Record<string, string[]> = {
  scopeMeta: ['scopeKey'],
  referenceRows: ['key', '[scopeKey+kind]', 'scopeKey'],
  pendingOperations: ['id', '[scopeKey+sequenceNumber]', '[scopeKey+status]', 'scopeKey', 'status'],
  cachedDocuments: ['key', 'scopeKey'],
  migrationRecovery: ['++id', 'migrationVersion', 'scopeKey'],
  offlineAuthCredentials: ['scopeKey'],
  dentalPatients: DENTAL_ROW,
  dentalDoctors: DENTAL_ROW,
  dentalAppointments: DENTAL_ROW,
  dentalVisits: DENTAL_ROW,
  dentalTreatments: DENTAL_ROW,
  dentalToothNotes: DENTAL_ROW,
  dentalInventoryItems: DENTAL_ROW,
  dentalInventoryLots: DENTAL_ROW,
  dentalInventoryMovements: DENTAL_ROW,
  dentalExpenses: DENTAL_ROW,
  dentalLaboratories: DENTAL_ROW,
  dentalCatalog: DENTAL_ROW,
  dentalDoctorPayments: DENTAL_ROW,
  dentalPatientPayments: DENTAL_ROW,
  dentalPatientFiles: DENTAL_FILE,
  dentalDoctorFiles: DENTAL_FILE,
  dentalExpenseFiles: DENTAL_FILE,
  dentalChildRows: ['key', 'entityType', 'parentId', 'scopeKey'],
  offlineBlobs: ['key', 'objectId', 'scopeKey', 'snapshotId'],
  offlineBlobStaging: ['key', '[scopeKey+transferId]', 'scopeKey'],
  pendingUploads: ['id', '[scopeKey+status]', 'scopeKey', 'status'],
  syncConflictsLocal: ['id', 'entityId', 'entityType', 'scopeKey', 'status'],
  replicaManifest: ['scopeKey'],
};

describe('local database schema', () => {
  it('creates every table of the current version with its keys and indices', async () => {
    const db = track(createLocalDatabase(LOCAL_DB_NAME, { dexie: isolatedIndexedDb() }));
    await db.open();
    expect(db.verno).toBe(LOCAL_SCHEMA_CURRENT);
    expect(schemaOf(db)).toEqual(CURRENT_SCHEMA);
  });

  it('declares version 1 with the five first tables only', async () => {
    const db = track(createLocalDatabase(LOCAL_DB_NAME, { upToVersion: 1, dexie: isolatedIndexedDb() }));
    await db.open();
    expect(schemaOf(db)).toEqual({
      scopeMeta: ['scopeKey'],
      referenceRows: ['key', '[scopeKey+kind]', 'scopeKey'],
      pendingOperations: ['id', '[scopeKey+status]', 'scopeKey', 'status'],
      cachedDocuments: ['key', 'scopeKey'],
      migrationRecovery: ['++id', 'migrationVersion', 'scopeKey'],
    });
  });

  it('leaves a freshly created database without preserved operations', async () => {
    const db = track(createLocalDatabase(LOCAL_DB_NAME, { dexie: isolatedIndexedDb() }));
    await db.open();
    expect(await db.migrationRecovery.count()).toBe(0);
  });
});

describe('upgrading a version 1 database', () => {
  async function upgradedFromVersion1(): Promise<LocalDatabase> {
    const dexie = isolatedIndexedDb();
    const old = createLocalDatabase(LOCAL_DB_NAME, { upToVersion: 1, dexie });
    await old.open();
    await old.pendingOperations.bulkAdd([
      { id: 'op-1', scopeKey: SCOPE_A, status: 'pending', payload: { total: 10 } },
      { id: 'op-2', scopeKey: SCOPE_B, status: 'failed', payload: { total: 20 }, retryCount: 3 },
    ]);
    // A version 1 metadata row, before any back-fill.
    await old.table('scopeMeta').put({ scopeKey: SCOPE_A, tenantId: 'tenant', userId: 'user', lastSyncAt: null });
    old.close();
    const db = track(createLocalDatabase(LOCAL_DB_NAME, { dexie }));
    await db.open();
    return db;
  }

  it('keeps every operation and back-fills the fields it lacks', async () => {
    const db = await upgradedFromVersion1();
    const [first, second] = await db.pendingOperations.bulkGet(['op-1', 'op-2']);
    expect(first).toMatchObject({
      id: 'op-1',
      scopeKey: SCOPE_A,
      status: 'pending',
      payload: { total: 10 },
      retryCount: 0,
      salvagedAt: null,
      sequenceNumber: 1,
      idempotencyKey: 'op-1',
      branchId: PLACEHOLDER_BRANCH_ID,
      needsAttention: false,
    });
    expect(first?.deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(second).toMatchObject({ id: 'op-2', retryCount: 3, idempotencyKey: 'op-2' });
    expect(second?.deviceId).not.toBe(first?.deviceId);
  });

  it('preserves a copy of each operation for every upgrade step from 2 to 13', async () => {
    const db = await upgradedFromVersion1();
    const copies = await db.migrationRecovery.toArray();
    const versionsOf = (id: string) => copies.filter((copy) => copy.operation.id === id).map((copy) => copy.migrationVersion);
    const STEPS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13];
    expect(copies).toHaveLength(24);
    expect(versionsOf('op-1')).toEqual(STEPS);
    expect(versionsOf('op-2')).toEqual(STEPS);
    expect(copies.every((copy) => copy.scopeKey === copy.operation.scopeKey)).toBe(true);
    expect(copies.every((copy) => !Number.isNaN(Date.parse(copy.preservedAt)))).toBe(true);
    // Each copy is the row as it stood before its own step's back-fill.
    const beforeRetryBackfill = copies.find((copy) => copy.operation.id === 'op-1' && copy.migrationVersion === 3);
    const afterRetryBackfill = copies.find((copy) => copy.operation.id === 'op-1' && copy.migrationVersion === 4);
    expect(beforeRetryBackfill?.operation.retryCount).toBeUndefined();
    expect(afterRetryBackfill?.operation.retryCount).toBe(0);
  });

  it('back-fills the scope metadata of every version', async () => {
    const db = await upgradedFromVersion1();
    expect(await db.scopeMeta.get(SCOPE_A)).toEqual({
      scopeKey: SCOPE_A,
      tenantId: 'tenant',
      userId: 'user',
      lastSyncAt: null,
      deviceId: null,
      nextSequenceNumber: 0,
      syncCursor: null,
      syncState: 'idle',
      dentalSyncCursor: null,
      dentalBootstrapComplete: false,
      dentalSyncState: 'NOT_STARTED',
      dentalLastSyncAt: null,
      dentalLastError: null,
      offlineInstallState: 'disabled',
      offlineSnapshotVerifiedAt: null,
      offlineCapabilityJson: null,
      offlineUnlockSalt: null,
      offlineUnlockWrappedDek: null,
      offlineActiveSnapshotId: null,
      offlineStagingId: null,
      offlineCheckpointJson: null,
      offlineHealthDegraded: false,
      offlineHighestTrustedTimeMs: null,
      offlineUnlockKdfJson: null,
      offlineWorkspaceSnapshotJson: null,
      offlineSnapshotVersion: null,
      offlineChunkHashesJson: null,
      clinicBinaryDownloadJson: null,
      hlcLast: null,
      trustedServerTimeMs: null,
      trustedMonotonicAnchor: null,
      pullWatermark: null,
      replicaReadyAt: null,
      offlineRuntimeVersion: null,
      dentalFileReplicaVersion: null,
    });
  });

  it('reaches the same tables and indices as a fresh database', async () => {
    const db = await upgradedFromVersion1();
    expect(schemaOf(db)).toEqual(CURRENT_SCHEMA);
  });
});
