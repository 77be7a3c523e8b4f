/**
 * The data key (DEK) of a scope: 32 random bytes, used as a non-extractable AES-GCM 256-bit key.
 * Its raw bytes exist only while it is being sealed or wrapped.
 */

export const DEK_BYTES = 32;
export const AES_GCM_IV_BYTES = 12;

export interface RandomDek {
  key: CryptoKey;
  raw: Uint8Array<ArrayBuffer>;
}

export function importDek(raw: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  if (raw.length !== DEK_BYTES) throw new Error('Invalid data key length');
  return crypto.subtle.importKey('raw', raw, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

export async function createRandomDek(): Promise<RandomDek> {
  const raw = crypto.getRandomValues(new Uint8Array(DEK_BYTES));
  return { key: await importDek(raw), raw };
}

export function randomIv(): Uint8Array<ArrayBuffer> {
  return crypto.getRandomValues(new Uint8Array(AES_GCM_IV_BYTES));
}
