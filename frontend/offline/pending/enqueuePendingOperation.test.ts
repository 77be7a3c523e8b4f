import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { clearActiveCryptoKey } from '../keys/activeKey';
import { isEncryptedPayloadV2 } from '../keys/payloadEnvelope';
import { keyModuleCipher } from '../keys/keyModuleCipher';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { PLACEHOLDER_BRANCH_ID, PLACEHOLDER_POLICY_LEASE_ID } from '../fixedIds';
import { LOCAL_DB_NAME } from '../schemaHistory';
import { ensureScopeMeta } from '../scopeMeta';
import { isolatedIndexedDb } from '../testDatabase';
import { enqueuePendingOperation, type EnqueuePendingOperationInput } from './enqueuePendingOperation';
import { compareHlcStamps, parseHlcStamp, type HlcStamp } from './hybridClock';
import { isPendingOperationError } from './pendingOperationErrors';
import { PendingOperationRecordSchema, asPendingOperationRecord, type PendingOperationRecord } from './pendingOperationRecord';
import { readPayload } from './pendingOperationStore';
import { DEVICE, SCOPE, TENANT, activateScopeKey, openScopedDatabase } from './testPendingEnvironment';

const PATIENT = '0190e000-0000-7000-8000-000000000001';
const CLOCK_MS = Date.UTC(2026, 2, 1, 9, 0, 0);

function input(overrides: Partial<EnqueuePendingOperationInput> = {}): EnqueuePendingOperationInput {
  return {
    scopeKey: SCOPE,
    kind: 'dental.patient.update',
    branchId: PLACEHOLDER_BRANCH_ID,
    envelope: { policyLeaseId: PLACEHOLDER_POLICY_LEASE_ID, configVersion: 1, rulesetVersion: 1, clientCreatedAt: '2026-03-01T09:00:00.000Z' },
    entityType: 'patient',
    entityId: PATIENT,
    payload: { tenantId: TENANT, partyId: PATIENT, body: { name: 'Salma Haddad' } },
    ...overrides,
  };
}

const environment = { storage: null, clockMs: () => CLOCK_MS };

let db: LocalDatabase;
beforeEach(async () => {
  db = await openScopedDatabase();
  await activateScopeKey();
});
afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

async function outbox(): Promise<PendingOperationRecord[]> {
  return (await db.pendingOperations.toArray()).map(asPendingOperationRecord);
}

describe('enqueueing an operation', () => {
  it('stores a complete record with the next sequence number, a clock stamp and a sealed payload', async () => {
    const first = await enqueuePendingOperation(db, input({ baseFields: ['name'] }), environment);
    const second = await enqueuePendingOperation(db, input({ dependsOn: [first.id] }), environment);

    expect(PendingOperationRecordSchema.safeParse(first).success).toBe(true);
    expect(first).toMatchObject({
      scopeKey: SCOPE,
      status: 'pending',
      clientCreatedAt: '2026-03-01T09:00:00.000Z',
      retryCount: 0,
      salvagedAt: null,
      deviceId: DEVICE,
      sequenceNumber: 1,
      idempotencyKey: first.id,
      needsAttention: false,
      opVersion: 2,
      dependsOn: [],
      baseFields: ['name'],
      lastError: null,
      attemptAt: null,
      serverOutcome: null,
    });
    expect(first.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7/);
    expect(second).toMatchObject({ sequenceNumber: 2, dependsOn: [first.id] });
    expect(second).not.toHaveProperty('baseFields');
    expect(parseHlcStamp(first.hlc)).toEqual({ physical: CLOCK_MS, logical: 0, deviceId: DEVICE, operationId: first.id });
    expect(parseHlcStamp(second.hlc)).toMatchObject({ physical: CLOCK_MS, logical: 1 });
    expect((await db.scopeMeta.get(SCOPE))?.nextSequenceNumber).toBe(2);

    const [stored] = await outbox();
    expect(isEncryptedPayloadV2(stored?.payload)).toBe(true);
    expect(JSON.stringify(stored)).not.toContain('Salma');
    expect(await readPayload(keyModuleCipher, stored as PendingOperationRecord)).toEqual(input().payload);
  });

  it('binds the sealed payload to its own row', async () => {
    const record = await enqueuePendingOperation(db, input({ operationId: '0190d000-0000-7000-8000-000000000001' }), environment);
    expect(record.id).toBe('0190d000-0000-7000-8000-000000000001');
    const moved = { ...record, id: '0190d000-0000-7000-8000-000000000002' };
    const failure = await readPayload(keyModuleCipher, moved).catch((error: unknown) => error);
    expect(isPendingOperationError(failure, 'PENDING_PAYLOAD_UNREADABLE')).toBe(true);
    expect((failure as Error).message).toBe(`PENDING_PAYLOAD_UNREADABLE:${moved.id}`);
  });

  it('without the key, fails before writing anything, unless encryption is not required', async () => {
    clearActiveCryptoKey();
    await expect(enqueuePendingOperation(db, input(), environment)).rejects.toThrow('Encryption key is not active for this scope');
    expect(await outbox()).toEqual([]);
    const meta = await db.scopeMeta.get(SCOPE);
    expect(meta?.nextSequenceNumber).toBe(0);
    expect(meta?.hlcLast ?? null).toBeNull();

    const plain = await enqueuePendingOperation(db, input({ requireEncryption: false }), environment);
    expect(plain.payload).toEqual(input().payload);
  });

  it('writes nothing, and uses up no sequence number or stamp, when the record is invalid', async () => {
    const failure = await enqueuePendingOperation(db, input({ entityType: 'x'.repeat(65) }), environment).catch((error: unknown) => error);
    expect(isPendingOperationError(failure, 'VALIDATION_ERROR')).toBe(true);
    expect((failure as Error).message).toContain('entityType');
    expect(await outbox()).toEqual([]);
    const meta = await db.scopeMeta.get(SCOPE);
    expect(meta?.nextSequenceNumber).toBe(0);
    expect(meta?.hlcLast ?? null).toBeNull();
  });

  it('gives two windows enqueueing at once distinct, increasing sequence numbers and stamps', async () => {
    const dexie = isolatedIndexedDb();
    const windowA = createLocalDatabase(LOCAL_DB_NAME, { dexie });
    const windowB = createLocalDatabase(LOCAL_DB_NAME, { dexie });
    await windowA.open();
    await windowB.open();
    await ensureScopeMeta(windowA, SCOPE);
    try {
      const records = await Promise.all(
        Array.from({ length: 12 }, (_, index) => enqueuePendingOperation(index % 2 === 0 ? windowA : windowB, input(), environment)),
      );
      const bySequence = [...records].sort((a, b) => a.sequenceNumber - b.sequenceNumber);
      expect(bySequence.map((record) => record.sequenceNumber)).toEqual(Array.from({ length: 12 }, (_, index) => index + 1));
      const stamps = bySequence.map((record) => parseHlcStamp(record.hlc) as HlcStamp);
      for (let index = 1; index < stamps.length; index += 1) {
        expect(compareHlcStamps(stamps[index - 1] as HlcStamp, stamps[index] as HlcStamp)).toBeLessThan(0);
      }
      expect(await windowA.pendingOperations.count()).toBe(12);
    } finally {
      windowA.close();
      windowB.close();
    }
  });
});

describe('the record format', () => {
  const older = {
    id: 'legacy-op-1',
    scopeKey: SCOPE,
    kind: 'dental.patient.update',
    envelope: { policyLeaseId: PLACEHOLDER_POLICY_LEASE_ID, configVersion: 1, rulesetVersion: 1, clientCreatedAt: '2025-01-01T10:00:00Z' },
    payload: { partyId: PATIENT },
    status: 'salvaged',
    clientCreatedAt: '2025-01-01T10:00:00Z',
    retryCount: 2,
    salvagedAt: '2026-01-01T10:00:00.000Z',
    deviceId: DEVICE,
    sequenceNumber: 1,
    idempotencyKey: 'legacy-op-1',
    branchId: PLACEHOLDER_BRANCH_ID,
    needsAttention: false,
  };

  it('still reads an older record without the fields of this version', () => {
    expect(PendingOperationRecordSchema.safeParse(older).success).toBe(true);
  });

  it('requires the clock and entity fields on a dental record of this version, but not on a commercial one', () => {
    const id = '0190d000-0000-7000-8000-000000000009';
    const current = { ...older, id, idempotencyKey: id, opVersion: 2, lastError: null, attemptAt: null, serverOutcome: null };
    const dental = PendingOperationRecordSchema.safeParse(current);
    expect(dental.success).toBe(false);
    expect(dental.error?.issues.map((issue) => issue.path[0])).toEqual(['hlc', 'dependsOn', 'entityType', 'entityId']);
    expect(PendingOperationRecordSchema.safeParse({ ...current, kind: 'commercial.document.create' }).success).toBe(true);
    expect(PendingOperationRecordSchema.safeParse({ ...current, kind: 'commercial.document.create', id: 'sale-1' }).success).toBe(false);
  });

  it.each([
    ['an idempotency key over 128 characters', { idempotencyKey: 'k'.repeat(129) }],
    ['a sequence number below 1', { sequenceNumber: 0 }],
    ['an unknown status', { status: 'done' }],
    ['an envelope version of 0', { envelope: { ...older.envelope, configVersion: 0 } }],
  ])('refuses %s', (_case, change) => {
    expect(PendingOperationRecordSchema.safeParse({ ...older, ...change }).success).toBe(false);
  });
});
