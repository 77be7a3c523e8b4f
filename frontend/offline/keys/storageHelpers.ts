/**
 * How stored rows use the active key: version 1 envelopes for replica rows, reference rows and
 * cached documents; version 2 envelopes, bound to their row, for pending operations and uploads.
 * Values stored in the clear by older versions come back as they are.
 */
import { hasActiveCryptoKey } from './activeKey';
import {
  decryptPayload,
  decryptPayloadV2,
  encryptPayload,
  encryptPayloadV2,
  isEncryptedPayload,
  isEncryptedPayloadV2,
} from './payloadEnvelope';
import { KeyError } from './keyErrors';

export function encryptRowPayload(scopeKey: string, value: unknown): Promise<unknown> {
  return encryptPayload(scopeKey, value);
}

/** Sealed when the key is active, else unchanged (reference rows, cached documents). */
export async function encryptIfPossible(scopeKey: string, value: unknown): Promise<unknown> {
  return hasActiveCryptoKey(scopeKey) ? encryptPayload(scopeKey, value) : value;
}

export async function decryptRowPayload(scopeKey: string, stored: unknown): Promise<unknown> {
  if (isEncryptedPayloadV2(stored)) throw new KeyError('ENCRYPTION_CONTEXT_REQUIRED');
  if (isEncryptedPayload(stored)) return decryptPayload(scopeKey, stored);
  return stored;
}

export async function encryptOperationPayload(
  scopeKey: string,
  value: unknown,
  table: string,
  rowKey: string,
  required: boolean,
): Promise<unknown> {
  if (!hasActiveCryptoKey(scopeKey)) {
    if (required) throw new KeyError('CRYPTO_NOT_READY');
    return value;
  }
  return encryptPayloadV2(scopeKey, value, table, rowKey);
}

export async function decryptOperationPayload(scopeKey: string, stored: unknown, table: string, rowKey: string): Promise<unknown> {
  if (isEncryptedPayloadV2(stored)) return decryptPayloadV2(scopeKey, stored, table, rowKey);
  if (isEncryptedPayload(stored)) return decryptPayload(scopeKey, stored);
  return stored;
}

export function requireCrypto(scopeKey: string): void {
  if (!hasActiveCryptoKey(scopeKey)) throw new KeyError('CRYPTO_NOT_READY');
}
