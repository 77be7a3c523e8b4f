import Dexie from 'dexie';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Permission } from '../../foundation/permissions/permissionStrings';
import { PLACEHOLDER_BRANCH_ID, PLACEHOLDER_POLICY_LEASE_ID } from '../fixedIds';
import { clearActiveCryptoKey } from '../keys/activeKey';
import { isEncryptedPayload } from '../keys/payloadEnvelope';
import type { LocalDatabase } from '../localDatabase';
import { readEntityOrFail, removeLocalEntity, upsertLocalEntity } from './localEntities';
import {
  DentalOfflineWriteError,
  requireOfflineKey,
  requirePermission,
  writeOffline,
  type DentalOfflineWriteContext,
  type OfflineWriteInput,
} from './offlineWrite';
import { pendingCreateDependencies } from './pendingDependencies';
import { countPushableDentalOperations, hasAnyDentalOperation, pendingEntityIds } from './pendingEntityIds';
import { onPendingQueueChanged } from './pendingEvents';
import { removal, sealedPut, type ReplicaChange } from './replicaChanges';
import { replicaEntityIdOf, replicaRowKey } from './replicaRows';
import { SCOPE, activateScopeKey, listenFor, openScopedDatabase, testWriteContext } from './testPendingEnvironment';
import { PENDING_ENQUEUED_EVENT, SYNC_PUSHED_EVENT } from '../../foundation/events/windowEvents';

const PATIENT = '0190e000-0000-7000-8000-000000000001';
const OTHER_PATIENT = '0190e000-0000-7000-8000-000000000002';
const TREATMENT = '0190e000-0000-7000-8000-000000000003';
const NOW = new Date('2026-03-01T09:00:00.000Z');

let db: LocalDatabase;
let context: DentalOfflineWriteContext;
beforeEach(async () => {
  db = await openScopedDatabase();
  await activateScopeKey();
  context = testWriteContext(db, { now: () => NOW });
});
afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

const write = (kind: OfflineWriteInput['kind'], entityId: string, extra: Partial<OfflineWriteInput> = {}, replica: readonly ReplicaChange[] = []) =>
  writeOffline(context, { kind, entityType: kind.split('.')[1] ?? '', entityId, payload: { partyId: entityId, body: {} }, ...extra }, replica);

describe('enqueueing an offline write', () => {
  it('uses the placeholder branch and lease, lists each dependency once, and tells the window', async () => {
    const events = listenFor(context.events as EventTarget, PENDING_ENQUEUED_EVENT);
    const create = await write('dental.patient.create', PATIENT);
    const update = await write('dental.patient.update', PATIENT, { dependsOn: [create.id, create.id], baseFields: ['name'] });

    expect(create).toMatchObject({
      branchId: PLACEHOLDER_BRANCH_ID,
      envelope: { policyLeaseId: PLACEHOLDER_POLICY_LEASE_ID, configVersion: 1, rulesetVersion: 1, clientCreatedAt: NOW.toISOString() },
      dependsOn: [],
    });
    expect(update.dependsOn).toEqual([create.id]);
    expect(update.baseFields).toEqual(['name']);
    expect(events).toEqual([SCOPE, SCOPE]);
  });

  it('fails without the key, writing nothing and telling no one', async () => {
    const events = listenFor(context.events as EventTarget, PENDING_ENQUEUED_EVENT);
    clearActiveCryptoKey();
    expect(() => requireOfflineKey(context)).toThrow('CRYPTO_NOT_READY');
    await expect(write('dental.patient.create', PATIENT)).rejects.toThrow('Encryption key is not active for this scope');
    expect(await db.pendingOperations.count()).toBe(0);
    expect(events).toEqual([]);
  });
});

describe('the outbox row and the replica rows of a write', () => {
  const sequenceNumber = async () => (await db.scopeMeta.get(SCOPE))?.nextSequenceNumber ?? 0;
  const patientRow = () => db.dentalPatients.get(replicaRowKey(SCOPE, PATIENT));

  it('are written together', async () => {
    await db.dentalToothNotes.put({ key: replicaRowKey(SCOPE, TREATMENT), scopeKey: SCOPE, entityId: TREATMENT, payload: null, updatedAt: NOW.toISOString() });
    const replica = [await sealedPut(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma' }), removal(context, 'dentalToothNotes', TREATMENT)];
    const record = await write('dental.patient.create', PATIENT, {}, replica);
    expect(await db.pendingOperations.get(record.id)).toMatchObject({ entityId: PATIENT, sequenceNumber: 1 });
    expect(await readEntityOrFail(context, 'dentalPatients', PATIENT, 'DENTAL_PATIENT_NOT_FOUND')).toMatchObject({ name: 'Salma' });
    expect(await db.dentalToothNotes.count()).toBe(0);
  });

  it('are sealed before the transaction begins (it would commit under an await of Web Crypto)', async () => {
    const sealedInTransaction: boolean[] = [];
    const encrypt = crypto.subtle.encrypt.bind(crypto.subtle);
    vi.spyOn(crypto.subtle, 'encrypt').mockImplementation((...args: Parameters<SubtleCrypto['encrypt']>) => {
      sealedInTransaction.push(Dexie.currentTransaction !== null);
      return encrypt(...args);
    });
    await write('dental.patient.create', PATIENT, {}, [await sealedPut(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma' })]);
    vi.restoreAllMocks();
    // The replica row and the operation's payload.
    expect(sealedInTransaction).toEqual([false, false]);
    expect(isEncryptedPayload((await patientRow())?.payload)).toBe(true);
  });

  it.each<[string, () => Promise<ReplicaChange[]>]>([
    ['a replica row IndexedDB refuses (no key)', async () => {
      const put = await sealedPut(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma' });
      return put.kind === 'put' ? [{ ...put, row: { ...put.row, key: undefined as unknown as string } }] : [];
    }],
    ['a replica put that fails after an earlier change of the same write', async () => {
      vi.spyOn(db.dentalToothNotes, 'put').mockRejectedValueOnce(new Error('QuotaExceededError'));
      return [
        await sealedPut(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma' }),
        await sealedPut(context, 'dentalToothNotes', 'tooth_note', TREATMENT, { id: TREATMENT, patientPartyId: PATIENT }),
      ];
    }],
  ])('leave neither row when the write fails after sealing: %s', async (_case, failingChanges) => {
    const events = listenFor(context.events as EventTarget, PENDING_ENQUEUED_EVENT);
    const earlier = await write('dental.patient.update', OTHER_PATIENT);
    await expect(write('dental.patient.create', PATIENT, {}, await failingChanges())).rejects.toThrow();
    expect((await db.pendingOperations.toArray()).map((row) => row.id)).toEqual([earlier.id]);
    expect(await patientRow()).toBeUndefined();
    expect(await db.dentalToothNotes.count()).toBe(0);
    expect(await sequenceNumber()).toBe(1);
    expect(events).toEqual([SCOPE]);
    vi.restoreAllMocks();
    // The next write takes the number the failed one gave back.
    expect((await write('dental.patient.create', PATIENT)).sequenceNumber).toBe(2);
  });

  it('of a failed edit leave the earlier replica row as it was', async () => {
    await upsertLocalEntity(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma' });
    const before = await patientRow();
    const edit = await sealedPut(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma Odeh' });
    vi.spyOn(db.dentalPatients, 'put').mockRejectedValueOnce(new Error('QuotaExceededError'));
    await expect(write('dental.patient.update', PATIENT, { baseFields: ['name'] }, [edit])).rejects.toThrow('QuotaExceededError');
    vi.restoreAllMocks();
    expect(await db.pendingOperations.count()).toBe(0);
    expect(await patientRow()).toEqual(before);
  });
});

describe('permissions', () => {
  it.each<[string, ((permission: Permission) => boolean) | undefined, boolean]>([
    ['no check in the context', undefined, true],
    ['a check that allows it', (permission) => permission === 'party:manage', true],
    ['a check that refuses it', () => false, false],
  ])('with %s', (_case, hasPermission, allowed) => {
    const check = () => requirePermission({ ...context, hasPermission }, 'party:manage');
    if (allowed) {
      expect(check).not.toThrow();
    } else {
      expect(check).toThrow(DentalOfflineWriteError);
      expect(check).toThrow(expect.objectContaining({ name: 'DentalOfflineWriteError', code: 'PERMISSION_DENIED' }));
    }
  });
});

describe('refusal codes', () => {
  it.each([
    ['a refusal of pushed operations in the contract', 'DENTAL_TOOTH_NOTE_NOT_FOUND', true],
    ['a code the contract gives only as an HTTP answer', 'NOT_FOUND', false],
    ['a code the contract gives as a deferral', 'DEPENDENCY_PENDING', false],
    ['a code missing from the contract', 'DENTAL_TOOTH_NOTE_MISSING', false],
  ])('%s (%s) is accepted only from the contract', (_case, code, accepted) => {
    const refuse = () => new DentalOfflineWriteError(code);
    if (accepted) expect(refuse()).toMatchObject({ name: 'DentalOfflineWriteError', code });
    else expect(refuse).toThrow(/contract\/errorCodes\.json/);
  });
});

describe('dependencies', () => {
  it('are the pending creations of the entities, and the extra kinds named, oldest first', async () => {
    const patient = await write('dental.patient.create', PATIENT);
    const treatment = await write('dental.treatment.create', TREATMENT);
    const priceChange = await write('dental.treatment.update', TREATMENT);
    await write('dental.patient.update', PATIENT);
    const otherPatient = await write('dental.patient.create', OTHER_PATIENT);
    await db.pendingOperations.update(otherPatient.id, { status: 'salvaged' });

    expect(await pendingCreateDependencies(context, [PATIENT])).toEqual([patient.id]);
    expect(await pendingCreateDependencies(context, [TREATMENT, undefined, '', PATIENT])).toEqual([patient.id, treatment.id]);
    expect(await pendingCreateDependencies(context, [TREATMENT], ['dental.treatment.update'])).toEqual([treatment.id, priceChange.id]);
    expect(await pendingCreateDependencies(context, [OTHER_PATIENT])).toEqual([]);
    expect(await pendingCreateDependencies(context, [])).toEqual([]);
  });

  it('make two offline edits of a patient created offline both wait for the creation', async () => {
    const create = await write('dental.patient.create', PATIENT);
    const first = await write('dental.patient.update', PATIENT, { dependsOn: await pendingCreateDependencies(context, [PATIENT]) });
    const second = await write('dental.patient.update', PATIENT, { dependsOn: await pendingCreateDependencies(context, [PATIENT]) });
    expect([first.dependsOn, second.dependsOn]).toEqual([[create.id], [create.id]]);
  });
});

describe('replica rows', () => {
  it('are sealed whole, keyed by scope and replica id, and read back while not deleted', async () => {
    await upsertLocalEntity(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma', updatedAt: '2026-02-01T00:00:00.000Z' });
    const row = await db.dentalPatients.get(replicaRowKey(SCOPE, PATIENT));
    expect(row).toMatchObject({ scopeKey: SCOPE, entityId: PATIENT, updatedAt: '2026-02-01T00:00:00.000Z' });
    expect(isEncryptedPayload(row?.payload)).toBe(true);
    expect(await readEntityOrFail(context, 'dentalPatients', PATIENT, 'DENTAL_PATIENT_NOT_FOUND')).toEqual({
      partyId: PATIENT,
      name: 'Salma',
      updatedAt: '2026-02-01T00:00:00.000Z',
      entityType: 'patient',
    });

    await upsertLocalEntity(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, deletedAt: NOW.toISOString() });
    await expect(readEntityOrFail(context, 'dentalPatients', PATIENT, 'DENTAL_PATIENT_NOT_FOUND')).rejects.toThrow('DENTAL_PATIENT_NOT_FOUND');
    await removeLocalEntity(context, 'dentalPatients', PATIENT);
    expect(await db.dentalPatients.count()).toBe(0);
    await expect(readEntityOrFail(context, 'dentalPatients', PATIENT, 'DENTAL_PATIENT_NOT_FOUND')).rejects.toMatchObject({
      code: 'DENTAL_PATIENT_NOT_FOUND',
    });
  });

  it('keep a catalog entry under its type-prefixed id, and a file under its owner, dated by its creation', async () => {
    const catalogId = replicaEntityIdOf('catalog_treatment', TREATMENT);
    expect(catalogId).toBe(`catalog_treatment:${TREATMENT}`);
    await upsertLocalEntity(context, 'dentalCatalog', 'catalog_treatment', catalogId, { id: TREATMENT, entryKey: 'custom-x' });
    expect((await db.dentalCatalog.get(replicaRowKey(SCOPE, catalogId)))?.updatedAt).toBe(NOW.toISOString());

    await upsertLocalEntity(context, 'dentalExpenseFiles', 'expense_file', TREATMENT, {
      id: TREATMENT,
      expenseId: OTHER_PATIENT,
      createdAt: '2026-01-05T00:00:00.000Z',
    });
    expect(await db.dentalExpenseFiles.get(replicaRowKey(SCOPE, TREATMENT))).toMatchObject({
      partyId: OTHER_PATIENT,
      updatedAt: '2026-01-05T00:00:00.000Z',
    });
  });

  it('refuse to be written without the key', async () => {
    clearActiveCryptoKey();
    await expect(upsertLocalEntity(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT })).rejects.toThrow(
      'Encryption key is not active for this scope',
    );
  });
});

describe('what the outbox tells screens and the replica', () => {
  it('counts queued dental work, leaving out held, salvaged and commercial records', async () => {
    const held = await write('dental.patient.update', OTHER_PATIENT);
    await db.pendingOperations.update(held.id, { needsAttention: true });
    expect(await hasAnyDentalOperation(db, SCOPE)).toBe(true);
    expect(await countPushableDentalOperations(db, SCOPE)).toBe(0);

    await write('dental.patient.update', PATIENT);
    const salvaged = await write('dental.treatment.update', TREATMENT);
    await db.pendingOperations.update(salvaged.id, { status: 'salvaged' });
    await db.pendingOperations.put({ id: 'sale-1', scopeKey: SCOPE, status: 'pending', kind: 'commercial.document.create', entityId: 'x' });

    expect(await pendingEntityIds(db, SCOPE)).toEqual(new Set([PATIENT]));
    expect(await countPushableDentalOperations(db, SCOPE)).toBe(1);
  });

  it('has no dental operation in an outbox holding only commercial work', async () => {
    await db.pendingOperations.put({ id: 'sale-1', scopeKey: SCOPE, status: 'pending', kind: 'commercial.document.create' });
    expect(await hasAnyDentalOperation(db, SCOPE)).toBe(false);
  });

  it('signals changes of the scope only, until told to stop', () => {
    const target = new EventTarget();
    let calls = 0;
    const stop = onPendingQueueChanged(SCOPE, () => (calls += 1), target);
    target.dispatchEvent(new CustomEvent(PENDING_ENQUEUED_EVENT, { detail: { scopeKey: SCOPE } }));
    target.dispatchEvent(new CustomEvent(SYNC_PUSHED_EVENT, { detail: { scopeKey: SCOPE, accepted: 2 } }));
    target.dispatchEvent(new CustomEvent(PENDING_ENQUEUED_EVENT, { detail: { scopeKey: 'another:scope' } }));
    stop();
    target.dispatchEvent(new CustomEvent(PENDING_ENQUEUED_EVENT, { detail: { scopeKey: SCOPE } }));
    expect(calls).toBe(2);
  });
});
