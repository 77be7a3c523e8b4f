// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activateRawDek, clearActiveCryptoKey } from '../keys/activeKey';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { ensureScopeMeta } from '../scopeMeta';
import { isolatedIndexedDb } from '../testDatabase';
import { decryptOperationPayload } from '../keys/storageHelpers';
import { discardHeldOperation, listHeldOperations, retryHeldOperation } from './heldOperations';
import type { OutboxRecord } from './outboxRecords';
import { fakeSyncService, putRecords, TEST_SCOPE, testEngine, testRecord } from './testSyncSupport';

let db: LocalDatabase;

beforeEach(async () => {
  db = createLocalDatabase('held-operations-test', { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, TEST_SCOPE);
  await activateRawDek(TEST_SCOPE, new Uint8Array(32).fill(7));
});

afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

const openPayload = async (record: OutboxRecord) =>
  record.payload !== null && typeof record.payload === 'object' && 'body' in record.payload
    ? record.payload
    : decryptOperationPayload(TEST_SCOPE, record.payload, 'pendingOperations', record.id);

function held(sequenceNumber: number, code: string, dependsOn: string[] = []): OutboxRecord {
  return { ...testRecord({ sequenceNumber, dependsOn, needsAttention: true, serverOutcome: 'rejected' }), lastError: { class: 'validation', code, at: '2026-12-13T09:00:00.000Z' } };
}

async function provisionalRow(operationId: string) {
  await db.dentalTreatments.put({ key: `${TEST_SCOPE}:t-${operationId}`, scopeKey: TEST_SCOPE, entityId: `t-${operationId}`, payload: {}, updatedAt: '', _pendingOperationId: operationId });
}

describe('held operations', () => {
  it('discard the operation, everything depending on it and their provisional rows, and nothing else', async () => {
    const root = held(1, 'PERMISSION_DENIED');
    const child = testRecord({ sequenceNumber: 2, dependsOn: [root.id] });
    const grandchild = held(3, 'DEPENDENCY_REJECTED', [child.id]);
    const unrelated = testRecord({ sequenceNumber: 4 });
    await putRecords(db, [root, child, grandchild, unrelated]);
    await provisionalRow(grandchild.id);
    await provisionalRow(unrelated.id);
    const events: unknown[] = [];
    window.addEventListener('n6:pending-enqueued', (event) => events.push((event as CustomEvent).detail));

    expect(await discardHeldOperation(db, TEST_SCOPE, child.id)).toBe(0);
    expect(await discardHeldOperation(db, TEST_SCOPE, root.id)).toBe(3);
    expect(await db.pendingOperations.toCollection().primaryKeys()).toEqual([unrelated.id]);
    expect((await db.dentalTreatments.toArray()).map((row) => row._pendingOperationId)).toEqual([unrelated.id]);
    expect(events).toEqual([{ scopeKey: TEST_SCOPE }]);
  });

  it('take back what the discarded changes did locally: created rows go, an edited row is rebuilt from the service', async () => {
    const create = held(1, 'VALIDATION_ERROR');
    const edit = { ...testRecord({ sequenceNumber: 2, kind: 'dental.patient.update', dependsOn: [create.id] }), entityId: create.id };
    await putRecords(db, [create, edit]);
    const key = `${TEST_SCOPE}:${create.id}`;
    await db.dentalPatients.put({ key, scopeKey: TEST_SCOPE, entityId: create.id, payload: {}, updatedAt: '' });
    await db.dentalPatients.put({ key: `${TEST_SCOPE}:other`, scopeKey: TEST_SCOPE, entityId: 'other', payload: {}, updatedAt: '' });
    await db.scopeMeta.update(TEST_SCOPE, { dentalBootstrapComplete: true, dentalSyncCursor: 'w2:9' });

    expect(await discardHeldOperation(db, TEST_SCOPE, create.id)).toBe(2);
    expect(await db.dentalPatients.toCollection().primaryKeys()).toEqual([`${TEST_SCOPE}:other`]);
    expect(await db.scopeMeta.get(TEST_SCOPE)).toMatchObject({ dentalBootstrapComplete: false, dentalSyncCursor: null });
  });

  it('retry as new operations that the service accepts, dependents following the new id', async () => {
    const create = held(1, 'PERMISSION_DENIED');
    const update = held(2, 'DEPENDENCY_REJECTED', [create.id]);
    const waiting = testRecord({ sequenceNumber: 3, dependsOn: [create.id] });
    await putRecords(db, [create, update, waiting]);
    await provisionalRow(create.id);
    expect((await listHeldOperations(db, TEST_SCOPE)).map((operation) => [operation.id, operation.code])).toEqual([
      [create.id, 'PERMISSION_DENIED'],
      [update.id, 'DEPENDENCY_REJECTED'],
    ]);

    const renewed = await retryHeldOperation(db, TEST_SCOPE, create.id, openPayload);
    expect(renewed).not.toBeNull();
    const rows = (await db.pendingOperations.toArray()) as OutboxRecord[];
    expect(rows.some((row) => row.id === create.id || row.id === update.id)).toBe(false);
    expect(rows.filter((row) => row.needsAttention)).toEqual([]);
    expect(rows.find((row) => row.id === waiting.id)?.dependsOn).toEqual([renewed]);
    expect(rows.filter((row) => row.id !== waiting.id && row.id !== renewed).map((row) => row.dependsOn)).toEqual([[renewed]]);
    expect((await db.dentalTreatments.toArray()).map((row) => row._pendingOperationId)).toEqual([renewed]);

    const service = fakeSyncService();
    service.recorded.set(create.id, 'rejected');
    const engine = testEngine(db, service, { openPayload });
    expect(await engine.run()).toMatchObject({ status: 'completed', accepted: 3, preserved: 0 });
    engine.dispose();
  });
});
