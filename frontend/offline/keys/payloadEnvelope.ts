/**
 * Sealed payloads under the active key. Version 1 has no additional data (reference rows, cached
 * documents, replica rows); version 2 binds the payload to its scope, table and row, so a sealed
 * payload copied to another row, table or scope fails to open (pending operations and uploads).
 */
import { activeKeyFor } from './activeKey';
import { base64ToBytes, bytesToBase64 } from '../../foundation/api/base64';
import { randomIv } from './dataKey';

export const ENCRYPTION_V2 = 2;

export interface EncryptedPayload {
  __encrypted: true;
  ciphertext: string;
  iv: string;
}

export interface EncryptedPayloadV2 extends EncryptedPayload {
  v: typeof ENCRYPTION_V2;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

export function isEncryptedPayload(value: unknown): value is EncryptedPayload {
  return (
    isRecord(value) &&
    value.__encrypted === true &&
    typeof value.ciphertext === 'string' &&
    typeof value.iv === 'string'
  );
}

export function isEncryptedPayloadV2(value: unknown): value is EncryptedPayloadV2 {
  return isEncryptedPayload(value) && (value as { v?: unknown }).v === ENCRYPTION_V2;
}

/** The additional data of a version 2 payload: its scope, table and row. */
export function encryptionAadV2(scopeKey: string, table: string, rowKey: string): Uint8Array<ArrayBuffer> {
  return encoder.encode(`n6v2|${scopeKey}|${table}|${rowKey}`);
}

async function seal(scopeKey: string, value: unknown, aad?: Uint8Array<ArrayBuffer>): Promise<EncryptedPayload> {
  const key = activeKeyFor(scopeKey);
  const iv = randomIv();
  const params: AesGcmParams = aad ? { name: 'AES-GCM', iv, additionalData: aad } : { name: 'AES-GCM', iv };
  const plain = encoder.encode(JSON.stringify(value));
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt(params, key, plain));
  return { __encrypted: true, ciphertext: bytesToBase64(ciphertext), iv: bytesToBase64(iv) };
}

function open(scopeKey: string, stored: EncryptedPayload, aad?: Uint8Array<ArrayBuffer>): Promise<unknown> {
  return openWithKey(activeKeyFor(scopeKey), stored, aad);
}

/** Opens a sealed payload with a given key (checking a key before it becomes the active one). */
export async function openWithKey(key: CryptoKey, stored: EncryptedPayload, aad?: Uint8Array<ArrayBuffer>): Promise<unknown> {
  const iv = base64ToBytes(stored.iv);
  const params: AesGcmParams = aad ? { name: 'AES-GCM', iv, additionalData: aad } : { name: 'AES-GCM', iv };
  const plain = await crypto.subtle.decrypt(params, key, base64ToBytes(stored.ciphertext));
  return JSON.parse(decoder.decode(plain)) as unknown;
}

export function encryptPayload(scopeKey: string, value: unknown): Promise<EncryptedPayload> {
  return seal(scopeKey, value);
}

export function decryptPayload(scopeKey: string, stored: EncryptedPayload): Promise<unknown> {
  return open(scopeKey, stored);
}

export async function encryptPayloadV2(
  scopeKey: string,
  value: unknown,
  table: string,
  rowKey: string,
): Promise<EncryptedPayloadV2> {
  const sealed = await seal(scopeKey, value, encryptionAadV2(scopeKey, table, rowKey));
  return { ...sealed, v: ENCRYPTION_V2 };
}

export function decryptPayloadV2(
  scopeKey: string,
  stored: EncryptedPayloadV2,
  table: string,
  rowKey: string,
): Promise<unknown> {
  return open(scopeKey, stored, encryptionAadV2(scopeKey, table, rowKey));
}
