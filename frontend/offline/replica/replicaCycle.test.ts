import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activateRawDek, clearActiveCryptoKey } from '../keys/activeKey';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { ensureScopeMeta } from '../scopeMeta';
import { isolatedIndexedDb } from '../testDatabase';
import type { SyncCycleResult, SyncEngine } from '../sync/syncEngine';
import { IDLE_SYNC_STATUS } from '../sync/syncEngine';
import { putRecords, TEST_SCOPE, TEST_TENANT, testRecord } from '../sync/testSyncSupport';
import type { DentalSyncAppliedDetail } from '../../foundation/events/windowEvents';
import { createReplicaCycle, type ReplicaCycleOptions } from './replicaCycle';
import { getDentalSyncMeta, listLocalDentalRows } from './replicaStore';
import { fakeReplicaService, type FakeReplicaService } from './testReplicaService';

let db: LocalDatabase;
let service: FakeReplicaService;
let pushResult: SyncCycleResult['status'];

beforeEach(async () => {
  db = createLocalDatabase('replica-cycle-test', { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, TEST_SCOPE);
  await activateRawDek(TEST_SCOPE, new Uint8Array(32).fill(3));
  service = fakeReplicaService();
  pushResult = 'completed';
});

afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

const engine = {
  run: async () => ({ status: pushResult, accepted: 0, preserved: 0, deferred: 0 }),
  getStatus: () => IDLE_SYNC_STATUS,
} as unknown as SyncEngine;

function cycleWith(overrides: Partial<ReplicaCycleOptions> = {}) {
  const applied: DentalSyncAppliedDetail[] = [];
  const cycle = createReplicaCycle({
    database: db,
    scopeKey: TEST_SCOPE,
    tenantId: TEST_TENANT,
    api: service,
    ensureDevice: async () => 'device',
    engine: () => engine,
    canRun: () => true,
    online: () => true,
    syncAllowed: () => true,
    dispatchApplied: (detail) => applied.push(detail),
    ...overrides,
  });
  return { cycle, applied };
}

const names = async () => (await listLocalDentalRows(db, TEST_SCOPE, 'dentalPatients')).map((row) => row.name).sort();

function patient(id: string, name: string) {
  service.change('patient', id, { partyId: id, name });
}

describe('the replica cycle', () => {
  it('bootstraps promoted types first, then keeps up through pulls, and tells the screens what changed', async () => {
    patient('p1', 'Amal');
    patient('p2', 'Basel');
    patient('p3', 'Dina');
    service.change('doctor', 'd1', { partyId: 'd1', name: 'Dr Omar' });
    const { cycle, applied } = cycleWith();
    cycle.promote('doctor');
    await cycle.run();
    expect(service.bootstrapRequests[0]).toBe('doctor');
    expect(await names()).toEqual(['Amal', 'Basel', 'Dina']);
    expect(await getDentalSyncMeta(db, TEST_SCOPE)).toMatchObject({ dentalBootstrapComplete: true, dentalSyncState: 'READY', dentalSyncCursor: 'w2:4' });
    expect(applied.at(-1)).toMatchObject({ fullRefresh: true });

    patient('p2', 'Basel Haddad');
    service.change('patient', 'p3', null);
    await cycle.run();
    expect(await names()).toEqual(['Amal', 'Basel Haddad']);
    expect(applied.at(-1)).toMatchObject({ fullRefresh: false, entityTypes: ['patient'] });
    expect(applied.at(-1)?.changes.map((change) => [change.patientId, change.op])).toEqual([
      ['p2', 'upsert'],
      ['p3', 'delete'],
    ]);
  });

  it('pulls a change made while the bootstrap was running (the final cursor is the one read before the pages)', async () => {
    patient('p1', 'Amal');
    patient('p2', 'Basel');
    patient('p3', 'Dina');
    let added = false;
    service.onBootstrapPage = (entity) => {
      if (entity === 'patient' && !added) {
        added = true;
        patient('p1', 'Amal renamed');
      }
    };
    const { cycle } = cycleWith();
    await cycle.run();
    expect(await names()).toEqual(['Amal renamed', 'Basel', 'Dina']);
  });

  it('never overwrites an entity whose edit is still queued, and applies the rest of the page', async () => {
    patient('p1', 'Amal');
    patient('p2', 'Basel');
    const { cycle } = cycleWith();
    await cycle.run();
    await putRecords(db, [{ ...testRecord({ sequenceNumber: 1, kind: 'dental.patient.update' }), entityId: 'p1' }]);
    patient('p1', 'Server name');
    patient('p2', 'Basel Haddad');
    await cycle.run();
    expect(await names()).toEqual(['Amal', 'Basel Haddad']);
  });

  it('does not pull while another window holds the push', async () => {
    patient('p1', 'Amal');
    const { cycle } = cycleWith();
    await cycle.run();
    const pulls = service.pullRequests.length;
    patient('p2', 'Basel');
    pushResult = 'locked';
    await cycle.run();
    expect(service.pullRequests).toHaveLength(pulls);
    expect(await names()).toEqual(['Amal']);
  });

  it('defers a rebuild on an expired cursor while work is queued, and rebuilds once it is sent', async () => {
    patient('p1', 'Amal');
    const { cycle } = cycleWith();
    await cycle.run();
    const queued = testRecord({ sequenceNumber: 1 });
    await putRecords(db, [queued]);
    patient('p2', 'Basel');
    service.expiredBefore = 10;
    await cycle.run();
    expect(await getDentalSyncMeta(db, TEST_SCOPE)).toMatchObject({ dentalBootstrapComplete: true, dentalLastError: 'DENTAL_REBOOTSTRAP_DEFERRED:PENDING_NOT_PUSHED' });
    expect(await names()).toEqual(['Amal']);

    await db.pendingOperations.delete(queued.id);
    await cycle.run();
    await expect.poll(async () => (await getDentalSyncMeta(db, TEST_SCOPE)).dentalBootstrapComplete).toBe(true);
    await expect.poll(names).toEqual(['Amal', 'Basel']);
  });

  it('ignores a realtime hint that carries the last known event', async () => {
    patient('p1', 'Amal');
    const { cycle } = cycleWith();
    await cycle.run();
    const pulls = service.pullRequests.length;
    cycle.notifyRemoteChange('1');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(service.pullRequests).toHaveLength(pulls);
  });

  it('empties the patient tables and bootstraps again when the patient scope narrows', async () => {
    patient('p1', 'Amal');
    const { cycle } = cycleWith();
    await cycle.run();
    service.entities.get('patient')?.clear();
    patient('p7', 'Own patient');
    service.patientScope = 'own';
    await cycle.run();
    expect(await names()).toEqual(['Own patient']);
    expect(await getDentalSyncMeta(db, TEST_SCOPE)).toMatchObject({ dentalPatientScope: 'own', dentalBootstrapComplete: true });
  });
});
