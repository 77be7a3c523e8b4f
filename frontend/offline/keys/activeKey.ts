/**
 * The active key: the one data key held in memory while a scope is unlocked, with the scope it
 * belongs to. Listeners hear of every change (the screens' read path waits on it).
 */
import { importDek } from './dataKey';

export const KEY_NOT_ACTIVE_MESSAGE = 'Encryption key is not active for this scope';

type Listener = () => void;

let active: { scopeKey: string; key: CryptoKey } | null = null;
const listeners = new Set<Listener>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function setActiveCryptoKey(scopeKey: string, key: CryptoKey): void {
  active = { scopeKey, key };
  notify();
}

export function clearActiveCryptoKey(): void {
  if (!active) return;
  active = null;
  notify();
}

export async function activateRawDek(scopeKey: string, raw: Uint8Array<ArrayBuffer>): Promise<void> {
  setActiveCryptoKey(scopeKey, await importDek(raw));
}

/** True only when a key is set for exactly this scope. */
export function hasActiveCryptoKey(scopeKey: string): boolean {
  return active !== null && active.scopeKey === scopeKey;
}

export function getActiveCryptoScopeKey(): string | null {
  return active?.scopeKey ?? null;
}

/** Registers a listener; returns the function that removes it. */
export function subscribeActiveCrypto(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The active key of this scope, or the failure every encryption and decryption reports without one. */
export function activeKeyFor(scopeKey: string): CryptoKey {
  if (!active || active.scopeKey !== scopeKey) throw new Error(KEY_NOT_ACTIVE_MESSAGE);
  return active.key;
}
