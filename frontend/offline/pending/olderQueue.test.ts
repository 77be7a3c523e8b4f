import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ApiError } from '../../foundation/api/apiError';
import { clearActiveCryptoKey } from '../keys/activeKey';
import { decryptRowPayload, encryptIfPossible } from '../keys/storageHelpers';
import { isEncryptedPayloadV2 } from '../keys/payloadEnvelope';
import { keyModuleCipher } from '../keys/keyModuleCipher';
import type { LocalDatabase } from '../localDatabase';
import type { PendingOperationRow } from '../localRows';
import { cachedDocumentKey } from '../referenceData';
import { createLegacyDentalBridge, enqueueOlderQueueChange, flushDentalPendingMutations, listDentalPendingMutations, type DentalMutationReplay, type OlderQueueContext } from './olderClients';
import { SYNC_MAX_RETRY_ATTEMPTS } from './olderQueueFlush';
import { asPendingOperationRecord, type PendingOperationRecord } from './pendingOperationRecord';
import { readPayload } from './pendingOperationStore';
import { protectDentalPendingOperationsForScope } from './protectPendingOperations';
import { SCOPE, TENANT, activateScopeKey, listenFor, openScopedDatabase, testWriteContext } from './testPendingEnvironment';
import { PENDING_ENQUEUED_EVENT } from '../../foundation/events/windowEvents';

const PATIENT = '0190e000-0000-7000-8000-000000000001';
const APPOINTMENT = '0190e000-0000-7000-8000-000000000002';
const NOW = new Date('2026-03-01T09:00:00.000Z');

let db: LocalDatabase;
let context: OlderQueueContext;
beforeEach(async () => {
  db = await openScopedDatabase();
  await activateScopeKey();
  context = { ...testWriteContext(db, { now: () => NOW }), isOffline: () => false };
});
afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

const scope = () => ({ database: db, scopeKey: SCOPE, storage: null });

async function storedRecord(id: string): Promise<PendingOperationRecord | undefined> {
  const row = await db.pendingOperations.get(id);
  return row && asPendingOperationRecord(row);
}

/** An older client's pending patient edit, stored as it stored them (sealed when the key was active). */
async function putLegacyDocument(id: string, clientCreatedAt: string, extra: Record<string, unknown> = {}): Promise<string> {
  const documentId = `dental-pending:${id}`;
  const document = { id, kind: 'dental.patient.update', status: 'pending', clientCreatedAt, payload: { tenantId: TENANT, partyId: PATIENT, body: { phone: '0599' } }, ...extra };
  await db.cachedDocuments.put({ key: cachedDocumentKey(SCOPE, documentId), scopeKey: SCOPE, documentId, payload: await encryptIfPossible(SCOPE, document), cachedAt: clientCreatedAt });
  return documentId;
}

async function legacyDocument(documentId: string): Promise<Record<string, unknown>> {
  const row = await db.cachedDocuments.get(cachedDocumentKey(SCOPE, documentId));
  return (await decryptRowPayload(SCOPE, row?.payload)) as Record<string, unknown>;
}

describe('enqueueing into the older queue', () => {
  it('needs the network or an active offline mirror, and the key', async () => {
    const offline = { ...context, isOffline: () => true };
    await expect(enqueueOlderQueueChange(offline, 'dental.appointment.create', { body: {} })).rejects.toThrow('NETWORK_UNAVAILABLE');
    await expect(enqueueOlderQueueChange({ ...offline, offlineMirrorActive: () => true }, 'dental.appointment.create', { body: {} })).resolves.toMatchObject({
      kind: 'dental.appointment.create',
    });
    clearActiveCryptoKey();
    await expect(enqueueOlderQueueChange(context, 'dental.appointment.create', { body: {} })).rejects.toThrow('CRYPTO_NOT_READY');
    expect(await db.pendingOperations.count()).toBe(1);
  });

  it('queues records that name the tenant, with new entities under the id the push will give them', async () => {
    const events = listenFor(context.events as EventTarget, PENDING_ENQUEUED_EVENT);
    const note = await enqueueOlderQueueChange(context, 'dental.tooth_note.upsert', { partyId: PATIENT, body: { toothNumbers: [11], noteText: 'chip' } });
    const appointment = await enqueueOlderQueueChange(context, 'dental.appointment.create', { body: { id: APPOINTMENT, date: '2026-03-02' } });

    expect(note).toMatchObject({ entityType: 'tooth_note', entityId: note.id });
    expect(appointment).toMatchObject({ entityType: 'appointment', entityId: APPOINTMENT });
    expect(await readPayload(keyModuleCipher, note)).toEqual({ tenantId: TENANT, partyId: PATIENT, body: { toothNumbers: [11], noteText: 'chip' } });
    expect(events).toEqual([SCOPE, SCOPE]);
  });

  it('makes appointment edits and status changes wait for the appointment’s pending creation', async () => {
    const create = await enqueueOlderQueueChange(context, 'dental.appointment.create', { body: { id: APPOINTMENT } });
    const update = await enqueueOlderQueueChange(context, 'dental.appointment.update', { appointmentId: APPOINTMENT, body: { note: 'late' } });
    const status = await enqueueOlderQueueChange(context, 'dental.appointment.status', { appointmentId: APPOINTMENT, body: { status: 'arrived' } });
    const unrelated = await enqueueOlderQueueChange(context, 'dental.appointment.status', { appointmentId: PATIENT, body: { status: 'arrived' } });
    expect([update.dependsOn, status.dependsOn, unrelated.dependsOn]).toEqual([[create.id], [create.id], []]);
  });
});

describe('listing the older queue', () => {
  it('seals plaintext payloads first, leaves out held and other records, adds waiting documents, oldest first', async () => {
    const plain: PendingOperationRow = {
      ...(await enqueueOlderQueueChange(context, 'dental.patient.update', { partyId: PATIENT, body: { phone: '1' } })),
      payload: { tenantId: TENANT, partyId: PATIENT, body: { phone: '1' } },
      clientCreatedAt: '2026-02-01T00:00:00.000Z',
    };
    await db.pendingOperations.put(plain);
    const held = await enqueueOlderQueueChange(context, 'dental.tooth_note.upsert', { partyId: PATIENT, body: {} });
    await db.pendingOperations.update(held.id, { needsAttention: true });
    await db.pendingOperations.put({ id: 'visit-op', scopeKey: SCOPE, status: 'pending', kind: 'dental.visit.void', clientCreatedAt: '2026-01-01T00:00:00.000Z' });
    await putLegacyDocument('legacy-1', '2026-01-15T00:00:00.000Z');
    await putLegacyDocument('legacy-done', '2026-01-10T00:00:00.000Z', { status: 'synced' });
    await putLegacyDocument('legacy-held', '2026-01-11T00:00:00.000Z', { needsAttention: true });

    const mutations = await listDentalPendingMutations(scope());
    expect(mutations.map((mutation) => [mutation.origin, mutation.record.idempotencyKey])).toEqual([
      ['document', 'legacy-1'],
      ['outbox', plain.id],
    ]);
    expect(isEncryptedPayloadV2((await storedRecord(plain.id))?.payload)).toBe(true);
    expect(await readPayload(keyModuleCipher, mutations[0]?.record as PendingOperationRecord)).toMatchObject({ partyId: PATIENT });
  });
});

describe('flushing the older queue', () => {
  const replayed: DentalMutationReplay[] = [];
  const succeed = async (mutation: DentalMutationReplay) => void replayed.push(mutation);
  const failWith = (status: number) => async () => {
    throw new ApiError({ status, body: { code: `E${status}` }, route: '/tenant/dental/patients', durationMs: 1 });
  };
  beforeEach(() => {
    replayed.length = 0;
  });

  it('does nothing offline', async () => {
    await enqueueOlderQueueChange(context, 'dental.patient.update', { partyId: PATIENT, body: {} });
    expect(await flushDentalPendingMutations({ ...scope(), request: succeed, isOffline: () => true })).toEqual({ flushed: 0, failed: 0 });
    expect(replayed).toEqual([]);
  });

  it('replays each mutation with its payload, deleting records and marking documents replayed', async () => {
    const record = await enqueueOlderQueueChange(context, 'dental.appointment.create', { body: { id: APPOINTMENT } });
    const documentId = await putLegacyDocument('legacy-1', '2026-01-15T00:00:00.000Z');
    expect(await flushDentalPendingMutations({ ...scope(), request: succeed, isOffline: () => false })).toEqual({ flushed: 2, failed: 0 });
    expect(replayed).toEqual([
      { kind: 'dental.patient.update', payload: { tenantId: TENANT, partyId: PATIENT, body: { phone: '0599' } }, idempotencyKey: 'legacy-1' },
      { kind: 'dental.appointment.create', payload: { tenantId: TENANT, body: { id: APPOINTMENT } }, idempotencyKey: record.id },
    ]);
    expect(await db.pendingOperations.count()).toBe(0);
    expect(await legacyDocument(documentId)).toMatchObject({ status: 'synced' });
  });

  it.each<[string, number, number]>([
    ['a network failure', 0, 0],
    ['a time-out', 408, 0],
    ['too early', 425, 0],
    ['throttling', 429, 0],
    ['a server error', 500, 0],
    ['an unavailable service', 503, 0],
    ['a validation refusal', 422, 1],
    ['a missing resource', 404, 1],
    ['a conflict', 409, 1],
  ])('counts %s (status %i) as %i refusal', async (_case, status, counted) => {
    const record = await enqueueOlderQueueChange(context, 'dental.patient.update', { partyId: PATIENT, body: {} });
    const documentId = await putLegacyDocument('legacy-1', '2026-01-15T00:00:00.000Z');
    expect(await flushDentalPendingMutations({ ...scope(), request: failWith(status), isOffline: () => false, now: () => NOW })).toEqual({
      flushed: 0,
      failed: 2,
    });
    expect(await storedRecord(record.id)).toMatchObject({ retryCount: counted, needsAttention: false, lastError: { at: NOW.toISOString() } });
    expect(await legacyDocument(documentId)).toMatchObject({ retryCount: counted, status: 'pending' });
  });

  it('holds a mutation for attention at the eighth refusal, and never for failures that may pass', async () => {
    const record = await enqueueOlderQueueChange(context, 'dental.patient.update', { partyId: PATIENT, body: {} });
    for (let attempt = 0; attempt < 20; attempt += 1) {
      await flushDentalPendingMutations({ ...scope(), request: failWith(503), isOffline: () => false });
    }
    expect(await storedRecord(record.id)).toMatchObject({ retryCount: 0, needsAttention: false });
    for (let attempt = 1; attempt < SYNC_MAX_RETRY_ATTEMPTS; attempt += 1) {
      await flushDentalPendingMutations({ ...scope(), request: failWith(400), isOffline: () => false });
    }
    expect(await storedRecord(record.id)).toMatchObject({ retryCount: 7, needsAttention: false });
    await flushDentalPendingMutations({ ...scope(), request: failWith(400), isOffline: () => false });
    expect(await storedRecord(record.id)).toMatchObject({ retryCount: 8, needsAttention: true, lastError: { class: 'validation', code: 'HTTP_400' } });
    expect(await listDentalPendingMutations(scope())).toEqual([]);
  });

  it('leaves a mutation whose payload does not open as it was', async () => {
    const record = await enqueueOlderQueueChange(context, 'dental.patient.update', { partyId: PATIENT, body: {} });
    clearActiveCryptoKey();
    expect(await flushDentalPendingMutations({ ...scope(), request: succeed, isOffline: () => false })).toEqual({ flushed: 0, failed: 1 });
    expect(await storedRecord(record.id)).toMatchObject({ retryCount: 0, lastError: null });
  });
});

describe('the bridge of older documents', () => {
  it('gives each document one operation id and sequence number, kept across listings', async () => {
    await putLegacyDocument('legacy-1', '2026-01-15T00:00:00.000Z');
    await putLegacyDocument('legacy-2', '2026-01-16T00:00:00.000Z');
    const bridge = createLegacyDentalBridge(scope());
    const first = await bridge.list();
    const second = await createLegacyDentalBridge(scope()).list();

    const identities = (items: typeof first) => items.map((item) => [item.documentId, item.record.id, item.record.sequenceNumber]);
    expect(identities(second)).toEqual(identities(first));
    expect(new Set(first.map((item) => item.record.id)).size).toBe(2);
    expect(first.map((item) => item.record.sequenceNumber).sort()).toEqual([1, 2]);
    expect((await db.scopeMeta.get(SCOPE))?.nextSequenceNumber).toBe(2);
    expect(first[0]?.record).toMatchObject({ idempotencyKey: first[0]?.record.id, entityId: PATIENT, kind: 'dental.patient.update' });
    expect(first[0]?.payload).toEqual({ tenantId: TENANT, partyId: PATIENT, body: { phone: '0599' } });
  });

  it('settles a document as replayed or as held with its error, after which it is no longer offered', async () => {
    const synced = await putLegacyDocument('legacy-1', '2026-01-15T00:00:00.000Z');
    const refused = await putLegacyDocument('legacy-2', '2026-01-16T00:00:00.000Z');
    const bridge = createLegacyDentalBridge(scope());
    const items = await bridge.list();
    const error = { class: 'validation' as const, code: 'REJECTED', at: NOW.toISOString() };
    await bridge.settle(items.find((item) => item.documentId === synced)!, 'synced');
    await bridge.settle(items.find((item) => item.documentId === refused)!, 'attention', error);

    expect(await legacyDocument(synced)).toMatchObject({ status: 'synced' });
    expect(await legacyDocument(refused)).toMatchObject({ status: 'pending', needsAttention: true, lastError: error });
    expect(await bridge.list()).toEqual([]);
  });
});

describe('sealing older-queue payloads stored in the clear', () => {
  it('seals outbox records and preserved copies of the five kinds, each bound to its operation', async () => {
    const plainPayload = { tenantId: TENANT, partyId: PATIENT, body: {} };
    const row = (id: string, kind: string): PendingOperationRow => ({ id, scopeKey: SCOPE, status: 'pending', kind, payload: plainPayload });
    await db.pendingOperations.bulkPut([row('op-1', 'dental.patient.update'), row('op-2', 'dental.visit.void')]);
    await db.migrationRecovery.add({ scopeKey: SCOPE, migrationVersion: 13, operation: row('op-3', 'dental.appointment.status'), preservedAt: NOW.toISOString() });

    expect(await protectDentalPendingOperationsForScope(db, SCOPE)).toBe(2);
    const sealed = asPendingOperationRecord((await db.pendingOperations.get('op-1')) as PendingOperationRow);
    expect(isEncryptedPayloadV2(sealed.payload)).toBe(true);
    expect(await readPayload(keyModuleCipher, sealed)).toEqual(plainPayload);
    expect((await db.pendingOperations.get('op-2'))?.payload).toEqual(plainPayload);
    const copy = (await db.migrationRecovery.toArray())[0];
    expect(await readPayload(keyModuleCipher, asPendingOperationRecord(copy?.operation as PendingOperationRow))).toEqual(plainPayload);
    expect(await protectDentalPendingOperationsForScope(db, SCOPE)).toBe(0);
  });
});
