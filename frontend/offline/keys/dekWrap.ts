/**
 * Wrapping the data key under a key derived from a secret (the offline PIN's device-bound secret,
 * or an older scheme's password or PIN): PBKDF2-SHA-256 → AES-GCM 256. A wrapped key is
 * base64(ciphertext with tag) + ":" + base64(IV).
 */
import { base64ToBytes, bytesToBase64 } from '../../foundation/api/base64';
import { randomIv } from './dataKey';

export const OFFLINE_UNLOCK_KDF = {
  version: 2,
  algorithm: 'PBKDF2',
  hash: 'SHA-256',
  iterations: 600000,
  saltBytes: 16,
  deviceSecretBits: 256,
} as const;

export const INVALID_WRAPPED_DEK_MESSAGE = 'Invalid wrapped DEK';

const encoder = new TextEncoder();

/** The key-encryption key: PBKDF2 over the secret's UTF-8 bytes with the base64 salt. */
export async function deriveKek(secret: string, saltBase64: string, iterations: number): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', encoder.encode(secret), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: base64ToBytes(saltBase64), iterations },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

export async function wrapDek(
  rawDek: Uint8Array<ArrayBuffer>,
  secret: string,
  saltBase64: string,
  iterations: number,
): Promise<string> {
  const kek = await deriveKek(secret, saltBase64, iterations);
  const iv = randomIv();
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, kek, rawDek));
  return `${bytesToBase64(ciphertext)}:${bytesToBase64(iv)}`;
}

/** The raw data key of a wrapped key; a wrong secret fails in the AES-GCM tag check. */
export async function unwrapDekRaw(
  wrapped: string,
  secret: string,
  saltBase64: string,
  iterations: number,
): Promise<Uint8Array<ArrayBuffer>> {
  const split = wrapped.indexOf(':');
  const ciphertext = split < 0 ? '' : wrapped.slice(0, split);
  const iv = split < 0 ? '' : wrapped.slice(split + 1);
  if (!ciphertext || !iv) throw new Error(INVALID_WRAPPED_DEK_MESSAGE);
  const kek = await deriveKek(secret, saltBase64, iterations);
  return new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv: base64ToBytes(iv) }, kek, base64ToBytes(ciphertext)));
}
