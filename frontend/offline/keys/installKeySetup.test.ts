import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { LOCAL_DB_NAME } from '../schemaHistory';
import { ensureScopeMeta } from '../scopeMeta';
import { buildLocalScopeKey } from '../scopeKey';
import { isolatedIndexedDb } from '../testDatabase';
import { clearActiveCryptoKey, hasActiveCryptoKey } from './activeKey';
import { bytesToBase64 } from '../../foundation/api/base64';
import { setUpInstallKey } from './installKeySetup';
import { KeyError } from './keyErrors';
import { activateScopeKey } from './onlineActivation';
import { decryptPayload, encryptPayload } from './payloadEnvelope';
import { unlockWithPin } from './unlockWrap';

const SCOPE = buildLocalScopeKey('0190a000-0000-7000-8000-00000000000a', '0190b000-0000-7000-8000-00000000000a');
const envelope = (seed: number) => () =>
  Promise.resolve({ version: 1, masterKeyId: 'mk1', keyId: `lk1-${seed}`, wrapKey: bytesToBase64(new Uint8Array(32).fill(seed)) });

let db: LocalDatabase;

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory(); // the device keystore
  db = createLocalDatabase(LOCAL_DB_NAME, { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, SCOPE);
});

afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

describe('install-time key setup', () => {
  it('keeps the sealed key and wraps that same key for the PIN', async () => {
    await activateScopeKey({ db, scopeKey: SCOPE, fetchEnvelope: envelope(1) });
    const sealedRow = await encryptPayload(SCOPE, 'written online');
    clearActiveCryptoKey();
    expect(await setUpInstallKey({ db, scopeKey: SCOPE, pin: '2468', fetchEnvelope: envelope(1) })).toBe('unsealed');
    clearActiveCryptoKey();
    const meta = await db.scopeMeta.get(SCOPE);
    await unlockWithPin(SCOPE, '2468', meta as never, '2026-12-01T10:00:00.000Z');
    expect(await decryptPayload(SCOPE, sealedRow)).toBe('written online');
  });

  it('makes a key on a fresh scope, and refuses to replace an unusable one while work waits', async () => {
    expect(await setUpInstallKey({ db, scopeKey: SCOPE, pin: '1357', fetchEnvelope: envelope(1) })).toBe('reset-created');
    expect(hasActiveCryptoKey(SCOPE)).toBe(true);
    expect((await db.scopeMeta.get(SCOPE))?.offlineUnlockWrappedDek).toBeTruthy();
    clearActiveCryptoKey();
    await db.pendingOperations.put({ id: 'op-1', scopeKey: SCOPE, status: 'pending' });
    const before = await db.scopeMeta.get(SCOPE);
    const refused = await setUpInstallKey({ db, scopeKey: SCOPE, pin: '1357', fetchEnvelope: envelope(2) }).catch((e: unknown) => e);
    expect(refused instanceof KeyError && refused.code).toBe('LEGACY_DEK_UNRECOVERABLE_PENDING_OPERATIONS');
    expect((await db.scopeMeta.get(SCOPE))?.keyEnvelopeV1).toBe(before?.keyEnvelopeV1);
    expect(await db.pendingOperations.count()).toBe(1);
  });
});
