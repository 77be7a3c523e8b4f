/**
 * The device keystore: a small indexed database of its own holding one non-extractable HMAC key
 * per scope, made the first time a scope needs it. It never leaves the web view, so a copy of the
 * local database taken to another machine is useless without it: the offline PIN's secret is an
 * HMAC of the PIN under this key.
 */
import { bytesToBase64 } from '../../foundation/api/base64';
import { KeyError, type KeyErrorCode } from './keyErrors';

export const DEVICE_KEYSTORE_DB_NAME = 'orvane-offline-device-keystore';
export const DEVICE_KEYSTORE_VERSION = 1;
const STORE = 'hmacKeys';

interface DeviceKeyRecord {
  scopeKey: string;
  hmacKey: CryptoKey;
  createdAt: string;
}

function failure(code: KeyErrorCode, error: DOMException | null): Error {
  return error ?? new KeyError(code);
}

function openKeystore(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DEVICE_KEYSTORE_DB_NAME, DEVICE_KEYSTORE_VERSION);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE, { keyPath: 'scopeKey' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(failure('DEVICE_KEYSTORE_OPEN_FAILED', request.error));
  });
}

async function withStore<T>(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => IDBRequest,
  code: KeyErrorCode,
): Promise<T> {
  const db = await openKeystore();
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const request = work(tx.objectStore(STORE));
      let result: T;
      request.onsuccess = () => {
        result = request.result as T;
      };
      request.onerror = () => reject(failure(code, request.error));
      tx.oncomplete = () => resolve(result);
      tx.onabort = () => reject(failure('DEVICE_KEYSTORE_TX_ABORTED', tx.error));
    });
  } finally {
    db.close();
  }
}

/** The scope's device key, or null when the keystore has none (never made, or removed). */
export async function readDeviceKey(scopeKey: string): Promise<CryptoKey | null> {
  const record = await withStore<DeviceKeyRecord | undefined>('readonly', (store) => store.get(scopeKey), 'DEVICE_KEYSTORE_GET_FAILED');
  return record?.hmacKey ?? null;
}

/** The scope's device key, made and stored when missing. */
export async function ensureDeviceKey(scopeKey: string): Promise<CryptoKey> {
  const existing = await readDeviceKey(scopeKey);
  if (existing) return existing;
  const hmacKey = await crypto.subtle.generateKey({ name: 'HMAC', hash: 'SHA-256', length: 256 }, false, ['sign']);
  const record: DeviceKeyRecord = { scopeKey, hmacKey, createdAt: new Date().toISOString() };
  await withStore<IDBValidKey>('readwrite', (store) => store.add(record), 'DEVICE_KEYSTORE_PUT_FAILED').catch(async (error: unknown) => {
    // Another window made it first: use that one.
    if (!(error instanceof DOMException && error.name === 'ConstraintError')) throw error;
  });
  return (await readDeviceKey(scopeKey)) ?? hmacKey;
}

/** The device-bound secret of a PIN: base64(HMAC-SHA-256(device key, UTF-8 of the PIN)). */
export async function deviceBoundSecret(deviceKey: CryptoKey, pin: string): Promise<string> {
  const mac = await crypto.subtle.sign('HMAC', deviceKey, new TextEncoder().encode(pin));
  return bytesToBase64(new Uint8Array(mac));
}

/** Makes the scope's device key when needed and returns the PIN's device-bound secret. */
export async function deviceSecret(pin: string, scopeKey: string): Promise<string> {
  return deviceBoundSecret(await ensureDeviceKey(scopeKey), pin);
}
