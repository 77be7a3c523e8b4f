// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { ensureScopeMeta } from '../scopeMeta';
import { isolatedIndexedDb } from '../testDatabase';
import type { OutboxRecord } from './outboxRecords';
import { DENTAL_RECORDS_LEFT, type SyncEngineOptions } from './syncEngine';
import {
  apiError,
  fakeSyncService,
  putRecords,
  TEST_SCOPE,
  testEngine,
  testLockManager,
  testRecord,
  type FakeSyncService,
} from './testSyncSupport';

let db: LocalDatabase;
let service: FakeSyncService;
let clock: Date;

beforeEach(async () => {
  db = createLocalDatabase('sync-engine-test', { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, TEST_SCOPE);
  clock = new Date('2026-12-13T09:00:00.000Z');
  service = fakeSyncService(() => clock);
});

afterEach(() => {
  vi.useRealTimers();
  db.close();
});

function engineWith(overrides: Partial<SyncEngineOptions> = {}) {
  return testEngine(db, service, { now: () => clock, ...overrides });
}

async function outbox(): Promise<OutboxRecord[]> {
  return (await db.pendingOperations.toArray()) as OutboxRecord[];
}

describe('a sync cycle', () => {
  it('pushes in batches of 100, deletes accepted records and reports the pushed event', async () => {
    await putRecords(db, Array.from({ length: 250 }, (_, index) => testRecord({ sequenceNumber: index + 1 })));
    const pushed: unknown[] = [];
    const listener = (event: Event) => pushed.push((event as CustomEvent).detail);
    window.addEventListener('n6:sync-pushed', listener);
    const engine = engineWith();
    const result = await engine.run();
    window.removeEventListener('n6:sync-pushed', listener);
    expect(result).toEqual({ status: 'completed', accepted: 250, preserved: 0, deferred: 0 });
    expect(service.dentalRequests.map((batch) => batch.length)).toEqual([100, 100, 50]);
    expect(await outbox()).toEqual([]);
    expect(pushed).toEqual([{ scopeKey: TEST_SCOPE, accepted: 250 }]);
    expect(engine.getStatus()).toMatchObject({ state: 'idle', pendingCount: 0, lastError: null, lastSuccessAt: clock.toISOString() });
  });

  it('drops the preserved copies of settled operations and keeps those still queued', async () => {
    const settled = testRecord({ sequenceNumber: 1 });
    const waiting = testRecord({ sequenceNumber: 2, dependsOn: ['99999999-9999-4999-8999-999999999999'] });
    await putRecords(db, [settled, waiting]);
    for (const operation of [settled, waiting]) {
      await db.migrationRecovery.add({ scopeKey: TEST_SCOPE, migrationVersion: 13, operation, preservedAt: '2026-12-13T08:00:00.000Z' });
    }
    const engine = engineWith();
    expect(await engine.run()).toMatchObject({ accepted: 1, deferred: 1 });
    engine.dispose();
    expect((await db.migrationRecovery.toArray()).map((copy) => copy.operation.id)).toEqual([waiting.id]);
  });

  it('pushes in sequence order and a deferred dependent again in the next round once its dependency was accepted', async () => {
    const create = testRecord({ sequenceNumber: 2 });
    const update = testRecord({ sequenceNumber: 1, kind: 'dental.patient.update', dependsOn: [create.id], payload: { partyId: create.id, body: { name: 'B' } } });
    await putRecords(db, [create, update]);
    const result = await engineWith().run();
    expect(result).toEqual({ status: 'completed', accepted: 2, preserved: 0, deferred: 0 });
    expect(service.dentalRequests.map((batch) => batch.map((operation) => operation.operationId))).toEqual([[update.id, create.id], [update.id]]);
  });

  it('settles each answer: omitted → queued without mark, conflicted duplicate → held, rejection → held with its class', async () => {
    const omitted = testRecord({ sequenceNumber: 1 });
    const conflictedDuplicate = testRecord({ sequenceNumber: 2 });
    const refused = testRecord({ sequenceNumber: 3 });
    const forbidden = testRecord({ sequenceNumber: 4 });
    await putRecords(db, [omitted, conflictedDuplicate, refused, forbidden]);
    service.answer = (operation) => {
      if (operation.operationId === conflictedDuplicate.id) return { outcome: 'duplicate', originalOutcome: 'conflicted' };
      if (operation.operationId === refused.id) return { outcome: 'rejected', code: 'VALIDATION_ERROR' };
      if (operation.operationId === forbidden.id) return { outcome: 'rejected', code: 'PERMISSION_DENIED' };
      return undefined;
    };
    const originalPush = service.pushDental.bind(service);
    service.pushDental = async (request) => {
      const answer = await originalPush(request);
      return { ...answer, results: answer.results.filter((result) => result.operationId !== omitted.id) };
    };
    const engine = engineWith();
    expect(await engine.run()).toEqual({ status: 'completed', accepted: 0, preserved: 3, deferred: 0 });
    const byId = new Map((await outbox()).map((record) => [record.id, record]));
    expect(byId.get(omitted.id)).toMatchObject({ needsAttention: false, attemptAt: null, serverOutcome: null });
    expect(byId.get(conflictedDuplicate.id)).toMatchObject({ needsAttention: true, serverOutcome: 'conflicted', lastError: { class: 'conflict', code: 'CONFLICTED' } });
    expect(byId.get(refused.id)).toMatchObject({ needsAttention: true, serverOutcome: 'rejected', lastError: { class: 'validation', code: 'VALIDATION_ERROR' } });
    expect(byId.get(forbidden.id)).toMatchObject({ needsAttention: true, serverOutcome: 'rejected', lastError: { class: 'permission', code: 'PERMISSION_DENIED' } });
    expect(engine.getStatus()).toMatchObject({ pendingCount: 1, failedCount: 2, conflictedCount: 1 });
  });

  it('does not bring back a record removed while its push was on the network', async () => {
    const record = testRecord({ sequenceNumber: 1, dependsOn: ['99999999-9999-4999-8999-999999999999'] });
    await putRecords(db, [record]);
    const originalPush = service.pushDental.bind(service);
    service.pushDental = async (request) => {
      await db.pendingOperations.delete(record.id);
      return originalPush(request);
    };
    expect(await engineWith().run()).toMatchObject({ status: 'completed', deferred: 1 });
    expect(await outbox()).toEqual([]);
  });

  it('counts a payload it cannot open as needing the unlock and keeps the record', async () => {
    const locked = testRecord({ sequenceNumber: 1 });
    const open = testRecord({ sequenceNumber: 2 });
    await putRecords(db, [locked, open]);
    const engine = engineWith({
      openPayload: async (record) => {
        if (record.id === locked.id) throw new Error('Encryption key is not active for this scope');
        return record.payload;
      },
    });
    expect(await engine.run()).toMatchObject({ status: 'completed', accepted: 1 });
    expect((await outbox()).map((record) => record.id)).toEqual([locked.id]);
    expect(engine.getStatus()).toMatchObject({ unlockRequiredCount: 1, pendingCount: 1 });
  });

  it('holds a record whose wire form cannot be built, and leaves one waiting for a branch queued', async () => {
    const legacyKey = { ...testRecord({ sequenceNumber: 1 }), idempotencyKey: 'dental-pending:legacy' };
    const noBranch = testRecord({ sequenceNumber: 2, branchId: '00000000-0000-4000-8000-000000000001' });
    await putRecords(db, [legacyKey, noBranch]);
    const result = await engineWith().run();
    expect(result).toEqual({ status: 'completed', accepted: 0, preserved: 1, deferred: 1 });
    const byId = new Map((await outbox()).map((record) => [record.id, record]));
    expect(byId.get(legacyKey.id)).toMatchObject({ needsAttention: true, serverOutcome: null, lastError: { class: 'validation', code: 'LEGACY_KEY_UNSUPPORTED' } });
    expect(byId.get(noBranch.id)).toMatchObject({ needsAttention: false, lastError: { class: 'validation', code: 'BRANCH_UNAVAILABLE' } });
    expect(service.dentalRequests).toEqual([]);
  });

  it('leaves everything as it was when another window holds the scope lock', async () => {
    await putRecords(db, [testRecord({ sequenceNumber: 1 })]);
    const locks = testLockManager();
    locks.held.add(`n6-sync-${TEST_SCOPE}`);
    expect(await engineWith({ lockManager: locks }).run()).toEqual({ status: 'locked', accepted: 0, preserved: 0, deferred: 0 });
    expect(await outbox()).toHaveLength(1);
    expect(service.dentalRequests).toEqual([]);
  });

  it('runs once more when work is queued during a cycle', async () => {
    await putRecords(db, [testRecord({ sequenceNumber: 1 })]);
    const engine = engineWith();
    const originalPush = service.pushDental.bind(service);
    let second: Promise<unknown> | null = null;
    service.pushDental = async (request) => {
      if (!second) {
        await putRecords(db, [testRecord({ sequenceNumber: 2 })]);
        second = engine.run('enqueued');
      }
      return originalPush(request);
    };
    const result = await engine.run();
    expect(await second).toEqual(result);
    expect(result).toMatchObject({ status: 'completed', accepted: 2 });
    expect(await outbox()).toEqual([]);
  });
});

describe('leases', () => {
  it.each([
    [23, 2],
    [25, 1],
  ])('a lease expiring in %i hours → %i lease requests over two cycles', async (hours, requests) => {
    service.leaseExpiresInMs = hours * 3_600_000;
    const engine = engineWith();
    await putRecords(db, [testRecord({ sequenceNumber: 1 })]);
    await engine.run();
    await putRecords(db, [testRecord({ sequenceNumber: 2 })]);
    await engine.run();
    expect(service.leases).toBe(requests);
  });

  function leaseIdsOf(requests: ReadonlyArray<ReadonlyArray<{ envelope?: { policyLeaseId?: string } }>>): string[] {
    return requests.map((batch) => batch[0]?.envelope?.policyLeaseId ?? '');
  }

  it('a lease the service no longer honours is renewed once and the whole queue sent again under the new one', async () => {
    const create = testRecord({ sequenceNumber: 2 });
    const sale = testRecord({ sequenceNumber: 3, kind: 'commercial.document.create' });
    const engine = engineWith();
    await putRecords(db, [testRecord({ sequenceNumber: 1 })]);
    await engine.run();
    const first = leaseIdsOf(service.dentalRequests)[0];
    // The lease is revoked on the service while the client still holds it as current.
    service.honouredLeases.clear();
    service.dentalRequests = [];
    await putRecords(db, [create, sale]);

    expect(await engine.run()).toEqual({ status: 'completed', accepted: 2, preserved: 0, deferred: 0 });
    expect(service.leases).toBe(2);
    const [refused, renewed] = leaseIdsOf(service.commercialRequests);
    expect(refused).toBe(first);
    expect(renewed).not.toBe(first);
    expect(leaseIdsOf(service.dentalRequests)).toEqual([renewed]);
    expect(await outbox()).toEqual([]);
    expect(engine.getStatus()).toMatchObject({ state: 'idle', lastError: null });
  });

  it('gives up after one renewal when the service refuses the new lease too: failed, LEASE_INVALID, nothing held', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const record = testRecord({ sequenceNumber: 1 });
    await putRecords(db, [record]);
    service.honourNewLeases = false;
    const engine = engineWith();

    expect(await engine.run()).toEqual({ status: 'failed', accepted: 0, preserved: 0, deferred: 0 });
    expect(service.leases).toBe(2);
    expect(service.dentalRequests).toHaveLength(2);
    expect(engine.getStatus()).toMatchObject({ state: 'failed', lastError: { class: 'permission', code: 'LEASE_INVALID' } });
    expect(engine.getStatus().nextRetryAt).not.toBeNull();
    // Still queued as it was, for the next cycle, not held for a person.
    expect(await outbox()).toMatchObject([{ id: record.id, status: 'pending', needsAttention: false, attemptAt: null, lastError: { code: 'LEASE_INVALID' } }]);
    engine.dispose();
  });
});

describe('failures, pauses and retries', () => {
  it('keeps the batch on a network failure, marks the error and retries with growing delays', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const record = testRecord({ sequenceNumber: 1 });
    await putRecords(db, [record]);
    const engine = engineWith();
    service.failNextDentalPush = apiError(0);
    expect(await engine.run()).toMatchObject({ status: 'failed' });
    expect((await outbox())[0]).toMatchObject({ attemptAt: null, lastError: { class: 'network', code: 'HTTP_0' } });
    expect(engine.getStatus()).toMatchObject({ state: 'failed', nextRetryAt: new Date(clock.getTime() + 500).toISOString() });

    service.failNextDentalPush = apiError(503);
    await vi.advanceTimersByTimeAsync(500);
    await vi.waitFor(() => expect(engine.getStatus().nextRetryAt).toBe(new Date(clock.getTime() + 1000).toISOString()));
    await vi.advanceTimersByTimeAsync(1000);
    await vi.waitFor(() => expect(engine.getStatus().state).toBe('idle'));
    expect(await outbox()).toEqual([]);
    engine.dispose();
  });

  it('pauses on 401 and on a session that may not sync, without arming a retry', async () => {
    await putRecords(db, [testRecord({ sequenceNumber: 1 })]);
    service.failNextDentalPush = apiError(401);
    const engine = engineWith();
    expect(await engine.run()).toMatchObject({ status: 'paused' });
    expect(engine.getStatus()).toMatchObject({ state: 'paused', nextRetryAt: null, lastError: { class: 'unauthorized', code: 'HTTP_401' } });

    service.ensureDevice = async () => {
      throw new Error('SYNC_NOT_ALLOWED');
    };
    expect(await engine.run()).toMatchObject({ status: 'paused' });
    expect(engine.getStatus().lastError).toMatchObject({ code: 'SYNC_NOT_ALLOWED' });
  });

  it('skips without touching anything when it may not sync', async () => {
    await putRecords(db, [testRecord({ sequenceNumber: 1 })]);
    const engine = engineWith({ canSync: () => false });
    expect(await engine.run()).toEqual({ status: 'skipped', accepted: 0, preserved: 0, deferred: 0 });
    expect(engine.getStatus()).toMatchObject({ state: 'idle', pendingCount: 1 });
  });

  it('falls back to the older flush only when the service does not speak the protocol, and fails while dental records are left', async () => {
    await putRecords(db, [testRecord({ sequenceNumber: 1 })]);
    const legacyDentalFlush = vi.fn(async () => ({ flushed: 0, failed: 0 }));
    const engine = engineWith({ legacyDentalFlush });

    service.failNextDentalPush = apiError(404, 'NOT_FOUND');
    expect(await engine.run()).toMatchObject({ status: 'failed' });
    expect(legacyDentalFlush).not.toHaveBeenCalled();

    service.failNextDentalPush = apiError(404, 'UNSUPPORTED_API_VERSION');
    expect(await engine.run()).toMatchObject({ status: 'failed' });
    expect(legacyDentalFlush).toHaveBeenCalledTimes(1);
    expect(engine.getStatus().lastError).toMatchObject({ code: DENTAL_RECORDS_LEFT });
    engine.dispose();
  });
});

describe('deferrals', () => {
  it('back off on their own schedule while the service keeps deferring, and reset on an acceptance', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const waiting = testRecord({ sequenceNumber: 1, dependsOn: ['99999999-9999-4999-8999-999999999999'] });
    await putRecords(db, [waiting]);
    const engine = engineWith();
    const delays: number[] = [];
    for (let cycle = 0; cycle < 4; cycle += 1) {
      expect(await engine.run()).toMatchObject({ status: 'completed', deferred: 1 });
      delays.push(Date.parse(engine.getStatus().nextRetryAt!) - clock.getTime());
    }
    expect(delays).toEqual([500, 1000, 2000, 4000]);
    expect((await outbox())[0]).toMatchObject({ serverOutcome: 'deferred', lastError: { class: 'deferred', code: 'DEPENDENCY_PENDING' } });

    await putRecords(db, [testRecord({ sequenceNumber: 2 })]);
    expect(await engine.run()).toMatchObject({ accepted: 1, deferred: 1 });
    expect(Date.parse(engine.getStatus().nextRetryAt!) - clock.getTime()).toBe(500);
    engine.dispose();
  });

  it('wait for a person, not a timer, when a dependency is held for attention', async () => {
    const held = testRecord({ sequenceNumber: 1, needsAttention: true, serverOutcome: 'rejected' });
    const dependent = testRecord({ sequenceNumber: 2, dependsOn: [held.id] });
    await putRecords(db, [held, dependent]);
    const engine = engineWith();
    expect(await engine.run()).toEqual({ status: 'completed', accepted: 0, preserved: 0, deferred: 1 });
    expect(engine.getStatus().nextRetryAt).toBeNull();
    expect(service.dentalRequests).toEqual([]);
    expect((await outbox()).find((record) => record.id === dependent.id)).toMatchObject({ lastError: { class: 'deferred', code: 'DEPENDENCY_HELD' } });
  });
});
