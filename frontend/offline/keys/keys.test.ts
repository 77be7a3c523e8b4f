import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  KEY_NOT_ACTIVE_MESSAGE,
  activateRawDek,
  clearActiveCryptoKey,
  getActiveCryptoScopeKey,
  hasActiveCryptoKey,
  setActiveCryptoKey,
  subscribeActiveCrypto,
} from './activeKey';
import { base64ToBytes, bytesToBase64 } from '../../foundation/api/base64';
import { createRandomDek } from './dataKey';
import { INVALID_WRAPPED_DEK_MESSAGE, OFFLINE_UNLOCK_KDF, unwrapDekRaw, wrapDek } from './dekWrap';
import {
  decryptPayload,
  decryptPayloadV2,
  encryptPayload,
  encryptPayloadV2,
  isEncryptedPayload,
  isEncryptedPayloadV2,
} from './payloadEnvelope';
import {
  type LocalKeyEnvelope,
  parseLocalKeyEnvelope,
  parseSealedDek,
  sealDekWithWrapKey,
  unsealDekKey,
  unsealDekRawFromWrapKey,
} from './wrapKeySeal';

const SCOPE = '0190a000-0000-7000-8000-00000000000a:0190b000-0000-7000-8000-00000000000a';
const OTHER_SCOPE = '0190a000-0000-7000-8000-00000000000b:0190b000-0000-7000-8000-00000000000a';
const SALT = bytesToBase64(new Uint8Array(16).fill(7));

function envelopeWith(bytes: Uint8Array, keyId = 'lk1-test'): LocalKeyEnvelope {
  return { version: 1, masterKeyId: 'mk1-test', keyId, wrapKey: bytesToBase64(bytes) };
}

afterEach(() => clearActiveCryptoKey());

describe('active key', () => {
  it('is active for exactly one scope, tells its listeners, and refuses other scopes', async () => {
    const listener = vi.fn();
    const unsubscribe = subscribeActiveCrypto(listener);
    const dek = await createRandomDek();
    expect(dek.raw).toHaveLength(32);
    await activateRawDek(SCOPE, dek.raw);
    expect(hasActiveCryptoKey(SCOPE)).toBe(true);
    expect(hasActiveCryptoKey(OTHER_SCOPE)).toBe(false);
    expect(getActiveCryptoScopeKey()).toBe(SCOPE);
    await expect(encryptPayload(OTHER_SCOPE, { a: 1 })).rejects.toThrow(KEY_NOT_ACTIVE_MESSAGE);
    clearActiveCryptoKey();
    expect(getActiveCryptoScopeKey()).toBeNull();
    await expect(encryptPayload(SCOPE, { a: 1 })).rejects.toThrow(KEY_NOT_ACTIVE_MESSAGE);
    expect(listener).toHaveBeenCalledTimes(2);
    unsubscribe();
    setActiveCryptoKey(SCOPE, dek.key);
    expect(listener).toHaveBeenCalledTimes(2);
  });
});

describe('payload envelopes', () => {
  it('version 1 round-trips any JSON value with a fresh IV each time', async () => {
    await activateRawDek(SCOPE, (await createRandomDek()).raw);
    const value = { name: 'مريم', teeth: [11, 12], note: null };
    const first = await encryptPayload(SCOPE, value);
    const second = await encryptPayload(SCOPE, value);
    expect(isEncryptedPayload(first)).toBe(true);
    expect(isEncryptedPayloadV2(first)).toBe(false);
    expect(first.iv).not.toBe(second.iv);
    expect(JSON.stringify(first)).not.toContain('مريم');
    expect(await decryptPayload(SCOPE, first)).toEqual(value);
  });

  it('version 2 opens only in the scope, table and row it was sealed for', async () => {
    const dek = await createRandomDek();
    await activateRawDek(SCOPE, dek.raw);
    const sealed = await encryptPayloadV2(SCOPE, { amount: 120 }, 'pendingOperations', 'op-1');
    expect(isEncryptedPayloadV2(sealed)).toBe(true);
    expect(await decryptPayloadV2(SCOPE, sealed, 'pendingOperations', 'op-1')).toEqual({ amount: 120 });
    await expect(decryptPayloadV2(SCOPE, sealed, 'pendingOperations', 'op-2')).rejects.toThrow();
    await expect(decryptPayloadV2(SCOPE, sealed, 'pendingUploads', 'op-1')).rejects.toThrow();
    // The same key active for another scope still cannot open it there.
    await activateRawDek(OTHER_SCOPE, dek.raw);
    await expect(decryptPayloadV2(OTHER_SCOPE, sealed, 'pendingOperations', 'op-1')).rejects.toThrow();
    // Nor does it open as a version 1 payload.
    await expect(decryptPayload(OTHER_SCOPE, sealed)).rejects.toThrow();
  });

  it.each([
    ['a plain object', { a: 1 }, false],
    ['a missing iv', { __encrypted: true, ciphertext: 'x' }, false],
    ['__encrypted not true', { __encrypted: 'yes', ciphertext: 'x', iv: 'y' }, false],
    ['null', null, false],
    ['a sealed shape', { __encrypted: true, ciphertext: 'x', iv: 'y' }, true],
  ])('recognises %s', (_case, value, expected) => {
    expect(isEncryptedPayload(value)).toBe(expected);
  });
});

describe('wrapped data key', () => {
  it('unwraps with the right secret only, and refuses malformed text', async () => {
    const dek = await createRandomDek();
    const wrapped = await wrapDek(dek.raw, 'device secret', SALT, 1000);
    expect(wrapped.split(':')).toHaveLength(2);
    expect(await unwrapDekRaw(wrapped, 'device secret', SALT, 1000)).toEqual(dek.raw);
    await expect(unwrapDekRaw(wrapped, 'another secret', SALT, 1000)).rejects.toThrow();
    for (const bad of ['', 'abc', ':abc', 'abc:']) {
      await expect(unwrapDekRaw(bad, 'device secret', SALT, 1000)).rejects.toThrow(INVALID_WRAPPED_DEK_MESSAGE);
    }
  });

  it('uses the unlock derivation of this version', async () => {
    const dek = await createRandomDek();
    const wrapped = await wrapDek(dek.raw, '1234', SALT, OFFLINE_UNLOCK_KDF.iterations);
    expect(await unwrapDekRaw(wrapped, '1234', SALT, OFFLINE_UNLOCK_KDF.iterations)).toEqual(dek.raw);
    await expect(unwrapDekRaw(wrapped, '1234', SALT, 1000)).rejects.toThrow();
  });
});

describe('sealing with the service wrap key', () => {
  it('unseals with the same wrap key into a working data key, and not with another', async () => {
    const wrapBytes = crypto.getRandomValues(new Uint8Array(32));
    const envelope = envelopeWith(wrapBytes);
    const dek = await createRandomDek();
    const sealed = await sealDekWithWrapKey(dek.raw, envelope);
    expect(sealed).toMatchObject({ version: 1, keyId: 'lk1-test' });
    const stored = JSON.stringify(sealed);
    expect(parseSealedDek(stored)).toEqual(sealed);
    expect(await unsealDekRawFromWrapKey(sealed, envelope)).toEqual(dek.raw);
    // What was sealed under the original key opens under the unsealed one.
    setActiveCryptoKey(SCOPE, dek.key);
    const payload = await encryptPayload(SCOPE, 'row');
    setActiveCryptoKey(SCOPE, await unsealDekKey(sealed, envelope));
    expect(await decryptPayload(SCOPE, payload)).toBe('row');
    const other = envelopeWith(crypto.getRandomValues(new Uint8Array(32)));
    await expect(unsealDekRawFromWrapKey(sealed, other)).rejects.toThrow();
  });

  it.each([
    ['not JSON', '{oops'],
    ['another version', JSON.stringify({ version: 2, ciphertext: 'a', iv: 'b' })],
    ['no ciphertext', JSON.stringify({ version: 1, iv: 'b' })],
    ['empty', ''],
  ])('counts a stored key that is %s as absent', (_case, text) => {
    expect(parseSealedDek(text)).toBeNull();
  });

  it('accepts only a complete envelope from the service', () => {
    const good = { version: 1, masterKeyId: 'm', keyId: 'k', wrapKey: bytesToBase64(new Uint8Array(32)) };
    expect(parseLocalKeyEnvelope(good)).toEqual(good);
    expect(parseLocalKeyEnvelope({ ...good, version: 2 })).toBeNull();
    expect(parseLocalKeyEnvelope({ ...good, keyId: '' })).toBeNull();
    expect(parseLocalKeyEnvelope('text')).toBeNull();
    expect(base64ToBytes(good.wrapKey)).toHaveLength(32);
  });
});
