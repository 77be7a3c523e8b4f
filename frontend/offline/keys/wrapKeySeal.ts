/**
 * Sealing the data key with the wrap key the clinic service hands a signed-in user
 * (GET "/tenant/local-key/envelope"): what lets an online sign-in on the same machine recover
 * the key. Stored in the scope metadata as `keyEnvelopeV1` (JSON text).
 */
import { base64ToBytes, bytesToBase64 } from '../../foundation/api/base64';
import { importDek, randomIv } from './dataKey';

/** The service's answer. */
export interface LocalKeyEnvelope {
  version: 1;
  masterKeyId: string;
  keyId: string;
  /** base64 of 32 raw bytes */
  wrapKey: string;
}

/** The sealed data key as stored. */
export interface SealedDek {
  version: 1;
  keyId: string;
  ciphertext: string;
  iv: string;
}

/** The service's answer when it has the expected shape, else null. */
export function parseLocalKeyEnvelope(value: unknown): LocalKeyEnvelope | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  const text = (field: unknown): field is string => typeof field === 'string' && field.length > 0;
  if (v.version !== 1 || !text(v.masterKeyId) || !text(v.keyId) || !text(v.wrapKey)) return null;
  return { version: 1, masterKeyId: v.masterKeyId, keyId: v.keyId, wrapKey: v.wrapKey };
}

/** A stored sealed key; text that is not JSON, another version or missing parts counts as absent. */
export function parseSealedDek(text: string | null | undefined): SealedDek | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (v.version !== 1 || typeof v.ciphertext !== 'string' || typeof v.iv !== 'string') return null;
  return { version: 1, keyId: typeof v.keyId === 'string' ? v.keyId : '', ciphertext: v.ciphertext, iv: v.iv };
}

function importWrapKey(envelope: LocalKeyEnvelope): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', base64ToBytes(envelope.wrapKey), { name: 'AES-GCM', length: 256 }, false, [
    'encrypt',
    'decrypt',
  ]);
}

export async function sealDekWithWrapKey(rawDek: Uint8Array<ArrayBuffer>, envelope: LocalKeyEnvelope): Promise<SealedDek> {
  const iv = randomIv();
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, await importWrapKey(envelope), rawDek));
  return { version: 1, keyId: envelope.keyId, ciphertext: bytesToBase64(ciphertext), iv: bytesToBase64(iv) };
}

export async function unsealDekRawFromWrapKey(sealed: SealedDek, envelope: LocalKeyEnvelope): Promise<Uint8Array<ArrayBuffer>> {
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: base64ToBytes(sealed.iv) },
    await importWrapKey(envelope),
    base64ToBytes(sealed.ciphertext),
  );
  return new Uint8Array(plain);
}

export async function unsealDekKey(sealed: SealedDek, envelope: LocalKeyEnvelope): Promise<CryptoKey> {
  return importDek(await unsealDekRawFromWrapKey(sealed, envelope));
}
