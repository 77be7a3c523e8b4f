/**
 * The unlock wrap: the data key wrapped under a key derived from the offline PIN's device-bound
 * secret, so the PIN alone (on this machine) recovers the key without the network. Records of
 * derivation version 1 (the PIN itself as the secret) still open, and are rewritten device-bound
 * the first time they are used.
 */
import { activateRawDek } from './activeKey';
import { bytesToBase64 } from '../../foundation/api/base64';
import { OFFLINE_UNLOCK_KDF, unwrapDekRaw, wrapDek } from './dekWrap';
import { deviceBoundSecret, deviceSecret, readDeviceKey } from './deviceKeystore';
import { KeyError } from './keyErrors';

export interface UnlockKdfRecord {
  kdfVersion: 1 | 2;
  algorithm: 'PBKDF2';
  hash: 'SHA-256';
  iterations: number;
  salt: string;
  deviceBound?: boolean;
}

/** The three unlock fields of the scope metadata. */
export interface UnlockMaterial {
  offlineUnlockSalt: string | null;
  offlineUnlockWrappedDek: string | null;
  offlineUnlockKdfJson: string | null;
}

/** The derivation record; a missing or unreadable one stands for version 1 with the stored salt. */
export function readUnlockKdf(kdfJson: string | null, fallbackSalt: string): UnlockKdfRecord {
  const fallback: UnlockKdfRecord = {
    kdfVersion: 1,
    algorithm: 'PBKDF2',
    hash: 'SHA-256',
    iterations: OFFLINE_UNLOCK_KDF.iterations,
    salt: fallbackSalt,
    deviceBound: false,
  };
  if (!kdfJson) return fallback;
  try {
    const value = JSON.parse(kdfJson) as Partial<UnlockKdfRecord>;
    const validIterations = typeof value.iterations === 'number' && Number.isInteger(value.iterations) && value.iterations > 0;
    if ((value.kdfVersion !== 1 && value.kdfVersion !== 2) || !validIterations || typeof value.salt !== 'string' || value.salt === '')
      return fallback;
    return { ...fallback, ...value } as UnlockKdfRecord;
  } catch {
    return fallback;
  }
}

export function isDeviceBound(record: UnlockKdfRecord): boolean {
  return record.kdfVersion === 2 || record.deviceBound === true;
}

/** Wraps the raw data key for the PIN, device-bound, with a fresh salt. */
export async function createUnlockWrap(rawDek: Uint8Array<ArrayBuffer>, pin: string, scopeKey: string): Promise<UnlockMaterial> {
  const salt = bytesToBase64(crypto.getRandomValues(new Uint8Array(OFFLINE_UNLOCK_KDF.saltBytes)));
  const secret = await deviceSecret(pin, scopeKey);
  const wrapped = await wrapDek(rawDek, secret, salt, OFFLINE_UNLOCK_KDF.iterations);
  const record: UnlockKdfRecord = {
    kdfVersion: 2,
    algorithm: 'PBKDF2',
    hash: 'SHA-256',
    iterations: OFFLINE_UNLOCK_KDF.iterations,
    salt,
    deviceBound: true,
  };
  return { offlineUnlockSalt: salt, offlineUnlockWrappedDek: wrapped, offlineUnlockKdfJson: JSON.stringify(record) };
}

export interface UnlockResult {
  /** New unlock fields to store when an older wrap was upgraded, else null. */
  upgraded: UnlockMaterial | null;
}

/**
 * Opens the unlock wrap with a PIN that was already verified, and activates the data key.
 * `snapshotVerifiedAt` is the scope's `offlineSnapshotVerifiedAt`.
 */
export async function unlockWithPin(
  scopeKey: string,
  pin: string,
  material: UnlockMaterial,
  snapshotVerifiedAt: string | null,
): Promise<UnlockResult> {
  const { offlineUnlockSalt: salt, offlineUnlockWrappedDek: wrapped } = material;
  if (!salt || !wrapped) throw new KeyError('OFFLINE_UNLOCK_NOT_CONFIGURED');
  if (!snapshotVerifiedAt) throw new KeyError('OFFLINE_NOT_INSTALLED');
  const record = readUnlockKdf(material.offlineUnlockKdfJson, salt);
  let raw: Uint8Array<ArrayBuffer>;
  let upgraded: UnlockMaterial | null = null;
  if (isDeviceBound(record)) {
    const deviceKey = await readDeviceKey(scopeKey);
    if (!deviceKey) throw new KeyError('OFFLINE_DEVICE_SECRET_MISSING');
    try {
      raw = await unwrapDekRaw(wrapped, await deviceBoundSecret(deviceKey, pin), record.salt, record.iterations);
    } catch {
      throw new KeyError('PIN_INVALID');
    }
  } else {
    try {
      raw = await unwrapDekRaw(wrapped, pin, record.salt, record.iterations);
    } catch {
      throw new KeyError('PIN_INVALID');
    }
    upgraded = await createUnlockWrap(raw, pin, scopeKey);
  }
  await activateRawDek(scopeKey, raw);
  return { upgraded };
}
