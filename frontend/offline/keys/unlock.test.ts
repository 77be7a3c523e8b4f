import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { activateRawDek, clearActiveCryptoKey, hasActiveCryptoKey, setActiveCryptoKey } from './activeKey';
import { bytesToBase64 } from '../../foundation/api/base64';
import { createRandomDek } from './dataKey';
import { OFFLINE_UNLOCK_KDF, wrapDek } from './dekWrap';
import { DEVICE_KEYSTORE_DB_NAME, deviceSecret, readDeviceKey } from './deviceKeystore';
import { decryptPayload, encryptPayload } from './payloadEnvelope';
import {
  decryptOperationPayload,
  decryptRowPayload,
  encryptIfPossible,
  encryptOperationPayload,
  encryptRowPayload,
  requireCrypto,
} from './storageHelpers';
import { keyErrorCodeOf } from './testKeyErrors';
import { createUnlockWrap, readUnlockKdf, unlockWithPin } from './unlockWrap';

const SCOPE = '0190a000-0000-7000-8000-00000000000a:0190b000-0000-7000-8000-00000000000a';
const INSTALLED = '2026-12-01T10:00:00.000Z';

const codeOf = keyErrorCodeOf;

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});
afterEach(() => clearActiveCryptoKey());

describe('device keystore', () => {
  it('keeps one key per scope, so the same PIN gives the same secret until the keystore is removed', async () => {
    const first = await deviceSecret('1234', SCOPE);
    expect(await deviceSecret('1234', SCOPE)).toBe(first);
    expect(await deviceSecret('4321', SCOPE)).not.toBe(first);
    expect(await deviceSecret('1234', SCOPE.replace('0a:', '0b:'))).not.toBe(first);
    await new Promise((resolve) => {
      indexedDB.deleteDatabase(DEVICE_KEYSTORE_DB_NAME).onsuccess = resolve;
    });
    expect(await readDeviceKey(SCOPE)).toBeNull();
    expect(await deviceSecret('1234', SCOPE)).not.toBe(first);
  });
});

describe('unlock wrap', () => {
  it('opens with the right PIN only, and needs this machine’s device key', async () => {
    const dek = await createRandomDek();
    const material = await createUnlockWrap(dek.raw, '2468', SCOPE);
    expect(readUnlockKdf(material.offlineUnlockKdfJson, '')).toMatchObject({ kdfVersion: 2, deviceBound: true, iterations: 600000 });
    expect(await codeOf(unlockWithPin(SCOPE, '1357', material, INSTALLED))).toBe('PIN_INVALID');
    expect(hasActiveCryptoKey(SCOPE)).toBe(false);
    const result = await unlockWithPin(SCOPE, '2468', material, INSTALLED);
    expect(result.upgraded).toBeNull();
    expect(hasActiveCryptoKey(SCOPE)).toBe(true);
    clearActiveCryptoKey();
    // The keystore is gone (another machine, or removed): even the right PIN fails.
    globalThis.indexedDB = new IDBFactory();
    expect(await codeOf(unlockWithPin(SCOPE, '2468', material, INSTALLED))).toBe('OFFLINE_DEVICE_SECRET_MISSING');
  });

  it('upgrades a wrap made with the PIN itself to a device-bound one with a new salt', async () => {
    const dek = await createRandomDek();
    const salt = bytesToBase64(crypto.getRandomValues(new Uint8Array(16)));
    const legacy = {
      offlineUnlockSalt: salt,
      offlineUnlockWrappedDek: await wrapDek(dek.raw, '8642', salt, OFFLINE_UNLOCK_KDF.iterations),
      offlineUnlockKdfJson: null,
    };
    const { upgraded } = await unlockWithPin(SCOPE, '8642', legacy, INSTALLED);
    expect(upgraded).not.toBeNull();
    expect(upgraded?.offlineUnlockSalt).not.toBe(salt);
    expect(readUnlockKdf(upgraded?.offlineUnlockKdfJson ?? null, '').kdfVersion).toBe(2);
    // The data key is the same one: what it sealed opens.
    clearActiveCryptoKey();
    setActiveCryptoKey(SCOPE, dek.key);
    const sealed = await encryptPayload(SCOPE, 'chart');
    clearActiveCryptoKey();
    if (!upgraded) throw new Error('no upgrade');
    await unlockWithPin(SCOPE, '8642', upgraded, INSTALLED);
    expect(await decryptPayload(SCOPE, sealed)).toBe('chart');
  });

  it.each([
    ['no salt', { offlineUnlockSalt: null, offlineUnlockWrappedDek: 'a:b', offlineUnlockKdfJson: null }, INSTALLED, 'OFFLINE_UNLOCK_NOT_CONFIGURED'],
    ['no wrapped key', { offlineUnlockSalt: 'c2FsdA==', offlineUnlockWrappedDek: null, offlineUnlockKdfJson: null }, INSTALLED, 'OFFLINE_UNLOCK_NOT_CONFIGURED'],
    ['no verified install', { offlineUnlockSalt: 'c2FsdA==', offlineUnlockWrappedDek: 'a:b', offlineUnlockKdfJson: null }, null, 'OFFLINE_NOT_INSTALLED'],
  ])('refuses with %s', async (_case, material, installed, code) => {
    expect(await codeOf(unlockWithPin(SCOPE, '1234', material, installed))).toBe(code);
  });

  it.each([
    ['missing', null, 1],
    ['not JSON', '{', 1],
    ['without a salt', JSON.stringify({ kdfVersion: 2, iterations: 5 }), 1],
    ['version 2', JSON.stringify({ kdfVersion: 2, algorithm: 'PBKDF2', hash: 'SHA-256', iterations: 5, salt: 'cw==' }), 2],
  ])('reads a derivation record that is %s', (_case, json, version) => {
    expect(readUnlockKdf(json, 'fallback').kdfVersion).toBe(version);
  });
});

describe('storage helpers', () => {
  it('seal what they must, keep older plaintext readable and ask for the row context of version 2', async () => {
    expect(await encryptIfPossible(SCOPE, { a: 1 })).toEqual({ a: 1 });
    expect(await encryptOperationPayload(SCOPE, { a: 1 }, 'pendingOperations', 'op', false)).toEqual({ a: 1 });
    expect(await codeOf(encryptOperationPayload(SCOPE, { a: 1 }, 'pendingOperations', 'op', true))).toBe('CRYPTO_NOT_READY');
    expect(() => requireCrypto(SCOPE)).toThrow('CRYPTO_NOT_READY');
    await activateRawDek(SCOPE, (await createRandomDek()).raw);
    const row = await encryptRowPayload(SCOPE, { tooth: 11 });
    expect(await decryptRowPayload(SCOPE, row)).toEqual({ tooth: 11 });
    expect(await decryptRowPayload(SCOPE, { tooth: 12 })).toEqual({ tooth: 12 });
    const operation = await encryptOperationPayload(SCOPE, { amount: 5 }, 'pendingOperations', 'op-1', true);
    expect(await codeOf(decryptRowPayload(SCOPE, operation))).toBe('ENCRYPTION_CONTEXT_REQUIRED');
    expect(await decryptOperationPayload(SCOPE, operation, 'pendingOperations', 'op-1')).toEqual({ amount: 5 });
    expect(await decryptOperationPayload(SCOPE, row, 'pendingOperations', 'op-1')).toEqual({ tooth: 11 });
  });
});
