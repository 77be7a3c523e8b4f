import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { ensureScopeMeta } from '../scopeMeta';
import { isolatedIndexedDb } from '../testDatabase';
import { createCommercialRunner, SYNC_MAX_RETRY_ATTEMPTS } from './commercialRunner';
import type { OutboxRecord } from './outboxRecords';
import type { SyncEngine } from './syncEngine';
import { fakeSyncService, putRecords, TEST_SCOPE, TEST_TENANT, TEST_USER, testRecord } from './testSyncSupport';

let db: LocalDatabase;

beforeEach(async () => {
  db = createLocalDatabase('commercial-runner-test', { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, TEST_SCOPE);
});

afterEach(() => db.close());

function runnerWith(service = fakeSyncService(), engine: SyncEngine | null = null) {
  return createCommercialRunner({
    database: db,
    scopeKey: TEST_SCOPE,
    tenantId: TEST_TENANT,
    userId: TEST_USER,
    transport: service,
    engine: () => engine,
    canRun: () => true,
    openPayload: async (record: OutboxRecord) => record.payload,
    resolveBranchId: () => null,
    touchSyncComplete: async () => {},
  });
}

describe('the commercial runner', () => {
  it('pushes queued sales itself without an engine, and holds one refused eight times', async () => {
    const accepted = testRecord({ sequenceNumber: 1, kind: 'commercial.document.create' });
    const refused = testRecord({ sequenceNumber: 2, kind: 'commercial.document.create' });
    await putRecords(db, [accepted, refused]);
    const service = fakeSyncService();
    const push = service.pushCommercial.bind(service);
    service.pushCommercial = async (request) => {
      const answer = await push(request);
      return { ...answer, results: answer.results.map((result) => (result.operationId === refused.id ? { ...result, outcome: 'rejected' as const } : result)) };
    };
    const runner = runnerWith(service);
    for (let run = 0; run < SYNC_MAX_RETRY_ATTEMPTS; run += 1) await runner.runSync();
    const rows = (await db.pendingOperations.toArray()) as OutboxRecord[];
    expect(rows.map((row) => [row.id, row.retryCount, row.needsAttention])).toEqual([[refused.id, SYNC_MAX_RETRY_ATTEMPTS, true]]);
    expect(runner.snapshot()).toMatchObject({ syncState: 'attention_required', pendingCount: 1, operationsNeedingAttention: 1 });
  });

  it('renews a refused lease once and sends the sales again, and reads as failed when the new lease is refused too', async () => {
    const sale = testRecord({ sequenceNumber: 1, kind: 'commercial.document.create' });
    await putRecords(db, [sale]);
    const service = fakeSyncService();
    const runner = runnerWith(service);
    // A lease the service never honoured, then one it does.
    service.honourNewLeases = false;
    const issue = service.issueLease.bind(service);
    service.issueLease = async (deviceId) => {
      const lease = await issue(deviceId);
      service.honourNewLeases = true;
      return lease;
    };
    await runner.runSync();
    expect(service.leases).toBe(2);
    expect(service.commercialRequests).toHaveLength(2);
    expect(await db.pendingOperations.count()).toBe(0);
    expect(runner.snapshot()).toMatchObject({ syncState: 'idle' });

    await putRecords(db, [testRecord({ sequenceNumber: 2, kind: 'commercial.document.create' })]);
    service.honouredLeases.clear();
    service.issueLease = issue;
    service.honourNewLeases = false;
    await runner.runSync();
    expect(service.leases).toBe(3);
    expect(service.commercialRequests).toHaveLength(4);
    expect(runner.snapshot()).toMatchObject({ syncState: 'failed', pendingCount: 1 });
  });

  it('only asks the engine for a cycle when one exists, and reads as failed when it throws with work left', async () => {
    await putRecords(db, [testRecord({ sequenceNumber: 1, kind: 'commercial.document.create' })]);
    const run = vi.fn(async () => ({ status: 'completed' as const, accepted: 0, preserved: 0, deferred: 0 }));
    const service = fakeSyncService();
    const runner = runnerWith(service, { run } as unknown as SyncEngine);
    await runner.runIfCommercialQueued();
    expect(run).toHaveBeenCalledWith('engine');
    expect(service.commercialRequests).toEqual([]);

    run.mockRejectedValueOnce(new Error('boom'));
    await runner.runSync();
    expect(runner.snapshot()).toMatchObject({ syncState: 'failed', pendingCount: 1 });
  });
});
