/**
 * The offline capability public keys carried by the build: key id → base64
 * Ed25519 public key. Parsed leniently: bad text gives an empty map and bad
 * entries are dropped one by one.
 */

const KEY_ID_PATTERN = /^[A-Za-z0-9._-]{1,64}$/;
const ED25519_PUBLIC_KEY_BYTES = 32;

export type CapabilityPublicKeyMap = Readonly<Record<string, string>>;

export function parseCapabilityPublicKeys(text: string | undefined): CapabilityPublicKeyMap {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text ?? '');
  } catch {
    return {};
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
  const keys: Record<string, string> = {};
  for (const [keyId, value] of Object.entries(parsed)) {
    if (KEY_ID_PATTERN.test(keyId) && typeof value === 'string') keys[keyId] = value;
  }
  return keys;
}

/**
 * Decodes a public key (standard or URL-safe base64, padding optional).
 * Returns null unless it is exactly 32 bytes.
 */
export function decodeCapabilityPublicKey(text: string): Uint8Array | null {
  const standard = text.trim().replace(/-/g, '+').replace(/_/g, '/');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(standard)) return null;
  const unpadded = standard.replace(/=+$/, '');
  if (unpadded.length % 4 === 1) return null;
  const padded = unpadded + '='.repeat((4 - (unpadded.length % 4)) % 4);
  let binary: string;
  try {
    binary = atob(padded);
  } catch {
    return null;
  }
  if (binary.length !== ED25519_PUBLIC_KEY_BYTES) return null;
  return Uint8Array.from(binary, (char) => char.charCodeAt(0));
}
