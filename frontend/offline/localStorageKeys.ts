/**
 * The offline engine's entries in the web view's local storage. Access goes
 * through a `KeyValueStorage` so that a refusing or missing storage never
 * breaks the database: every failure here is ignored.
 */
import type { LocalScopeKey } from './scopeKey';

/** The part of the web view's `Storage` the offline engine uses. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

export const DEVICE_ID_STORAGE_PREFIX = 'orvane.deviceId:';
/** An older per-query cache of the dental screens, removed on open and on sign-out. */
export const DENTAL_QUERY_STORAGE_PREFIX = 'orvane.dentalQuery:';

export function defaultKeyValueStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readStoredDeviceId(storage: KeyValueStorage | null, scopeKey: LocalScopeKey): string | null {
  try {
    const value = storage?.getItem(DEVICE_ID_STORAGE_PREFIX + scopeKey);
    return value ? value : null;
  } catch {
    return null;
  }
}

export function writeStoredDeviceId(storage: KeyValueStorage | null, scopeKey: LocalScopeKey, deviceId: string): void {
  try {
    storage?.setItem(DEVICE_ID_STORAGE_PREFIX + scopeKey, deviceId);
  } catch {
    // Local storage is only a mirror of the scope metadata.
  }
}

export function removeDentalQueryEntries(storage: KeyValueStorage | null): void {
  if (!storage) return;
  try {
    const doomed: string[] = [];
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key?.startsWith(DENTAL_QUERY_STORAGE_PREFIX)) doomed.push(key);
    }
    for (const key of doomed) storage.removeItem(key);
  } catch {
    // Nothing depends on these entries being gone.
  }
}
