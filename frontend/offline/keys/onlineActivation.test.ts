import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { DENTAL_REPLICA_TABLES, LOCAL_DB_NAME } from '../schemaHistory';
import { ensureScopeMeta } from '../scopeMeta';
import { buildLocalScopeKey, type LocalScopeKey } from '../scopeKey';
import { isolatedIndexedDb } from '../testDatabase';
import { clearActiveCryptoKey, hasActiveCryptoKey, setActiveCryptoKey } from './activeKey';
import { bytesToBase64 } from '../../foundation/api/base64';
import { createRandomDek } from './dataKey';
import { OFFLINE_UNLOCK_KDF, wrapDek } from './dekWrap';
import { keyErrorCodeOf } from './testKeyErrors';
import { activateScopeKey, type OnlineActivationRequest } from './onlineActivation';
import { decryptPayload, encryptPayload, encryptPayloadV2 } from './payloadEnvelope';

const SCOPE: LocalScopeKey = buildLocalScopeKey('0190a000-0000-7000-8000-00000000000a', '0190b000-0000-7000-8000-00000000000a');
const DENTAL_TABLE = DENTAL_REPLICA_TABLES[0];

function envelope(seed = 1) {
  return { version: 1, masterKeyId: 'mk1', keyId: `lk1-${seed}`, wrapKey: bytesToBase64(new Uint8Array(32).fill(seed)) };
}

let db: LocalDatabase;

beforeEach(async () => {
  db = createLocalDatabase(LOCAL_DB_NAME, { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, SCOPE);
});

afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

function request(overrides: Partial<OnlineActivationRequest> = {}): OnlineActivationRequest {
  return { db, scopeKey: SCOPE, fetchEnvelope: () => Promise.resolve(envelope()), ...overrides };
}

const codeOf = keyErrorCodeOf;

async function sealedRows(): Promise<void> {
  const reference = await encryptPayload(SCOPE, { name: 'Product' });
  await db.referenceRows.put({ key: `${SCOPE}|product|p1`, scopeKey: SCOPE, kind: 'product', entityId: 'p1', payload: reference, fetchedAt: '' });
  await db.cachedDocuments.put({ key: `${SCOPE}|d1`, scopeKey: SCOPE, documentId: 'd1', payload: reference, cachedAt: '' });
  await db[DENTAL_TABLE].put({ key: `${SCOPE}|e1`, scopeKey: SCOPE, entityId: 'e1', payload: reference, updatedAt: '' });
}

describe('online activation', () => {
  it('makes a key on first sign-in, seals it, and unseals the same key next time', async () => {
    expect(await activateScopeKey(request())).toBe('migrated');
    expect(hasActiveCryptoKey(SCOPE)).toBe(true);
    const meta = await db.scopeMeta.get(SCOPE);
    expect(JSON.parse(meta?.keyEnvelopeV1 ?? '{}')).toMatchObject({ version: 1, keyId: 'lk1-1' });
    const sealed = await encryptPayload(SCOPE, 'row written before the restart');
    clearActiveCryptoKey();
    expect(await activateScopeKey(request())).toBe('unsealed');
    expect(await decryptPayload(SCOPE, sealed)).toBe('row written before the restart');
  });

  it('does nothing when the key is active, needs the network, and runs once for concurrent callers', async () => {
    const fetchEnvelope = vi.fn(() => Promise.resolve(envelope()));
    const [first, second] = await Promise.all([activateScopeKey(request({ fetchEnvelope })), activateScopeKey(request({ fetchEnvelope }))]);
    expect([first, second]).toEqual(['migrated', 'migrated']);
    expect(fetchEnvelope).toHaveBeenCalledTimes(1);
    expect(await activateScopeKey(request({ fetchEnvelope }))).toBe('already-active');
    expect(fetchEnvelope).toHaveBeenCalledTimes(1);
    clearActiveCryptoKey();
    expect(await codeOf(activateScopeKey(request({ isOffline: () => true })))).toBe('NETWORK_UNAVAILABLE');
  });

  it('never makes a new key while work sealed under the earlier one waits, and changes nothing', async () => {
    await activateScopeKey(request());
    await sealedRows();
    const payload = await encryptPayloadV2(SCOPE, { amount: 1 }, 'pendingOperations', 'op-1');
    await db.pendingOperations.put({ id: 'op-1', scopeKey: SCOPE, status: 'pending', sequenceNumber: 1, payload });
    const before = await db.scopeMeta.get(SCOPE);
    clearActiveCryptoKey();
    // The service hands another wrap key (its master key was lost): the sealed key cannot be opened.
    const outcome = await codeOf(activateScopeKey(request({ fetchEnvelope: () => Promise.resolve(envelope(2)) })));
    expect(outcome).toBe('LEGACY_DEK_UNRECOVERABLE_PENDING_OPERATIONS');
    expect(await db.pendingOperations.count()).toBe(1);
    expect(await db.referenceRows.count()).toBe(1);
    expect((await db.scopeMeta.get(SCOPE))?.keyEnvelopeV1).toBe(before?.keyEnvelopeV1);
    expect(hasActiveCryptoKey(SCOPE)).toBe(false);
  });

  it('replaces an unusable key only with nothing waiting, dropping all it sealed and starting the replica over', async () => {
    await activateScopeKey(request());
    await sealedRows();
    await db.scopeMeta.update(SCOPE, { dentalBootstrapComplete: true, offlineUnlockWrappedDek: 'a:b', offlineUnlockSalt: 's' });
    clearActiveCryptoKey();
    expect(await activateScopeKey(request({ fetchEnvelope: () => Promise.resolve(envelope(2)) }))).toBe('reset-created');
    expect(await db.referenceRows.count()).toBe(0);
    expect(await db.cachedDocuments.count()).toBe(0);
    expect(await db[DENTAL_TABLE].count()).toBe(0);
    const meta = await db.scopeMeta.get(SCOPE);
    expect(meta).toMatchObject({ keyMigration: 'reset-created', dentalBootstrapComplete: false, offlineUnlockWrappedDek: null });
    expect(hasActiveCryptoKey(SCOPE)).toBe(true);
  });

  it('recovers an older key only when it opens a stored row, never from a placeholder', async () => {
    const older = await createRandomDek();
    const salt = bytesToBase64(new Uint8Array(16).fill(3));
    setActiveCryptoKey(SCOPE, older.key);
    await sealedRows();
    clearActiveCryptoKey();
    // A record of this version: random bytes where an older one kept the wrapped key.
    const placeholder = await wrapDek((await createRandomDek()).raw, '1234', salt, OFFLINE_UNLOCK_KDF.iterations);
    await db.offlineAuthCredentials.put({ scopeKey: SCOPE, encryptionSalt: salt, wrappedDekPin: placeholder });
    expect(await activateScopeKey(request({ legacySecrets: { pin: '1234' } }))).toBe('reset-created');
    expect(await db.referenceRows.count()).toBe(0);

    clearActiveCryptoKey();
    await db.scopeMeta.update(SCOPE, { keyEnvelopeV1: '' });
    setActiveCryptoKey(SCOPE, older.key);
    await sealedRows();
    clearActiveCryptoKey();
    const real = await wrapDek(older.raw, '1234', salt, OFFLINE_UNLOCK_KDF.iterations);
    await db.offlineAuthCredentials.put({ scopeKey: SCOPE, encryptionSalt: salt, wrappedDekPin: real });
    expect(await activateScopeKey(request({ legacySecrets: { pin: '1234' } }))).toBe('migrated');
    const row = await db.referenceRows.get(`${SCOPE}|product|p1`);
    expect(await decryptPayload(SCOPE, row?.payload as never)).toEqual({ name: 'Product' });
  });
});
