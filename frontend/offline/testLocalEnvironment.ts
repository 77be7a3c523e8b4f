/** Test helpers: an in-memory local storage and a payload cipher that marks what it sealed. */
import type { KeyValueStorage } from './localStorageKeys';
import type { PayloadCipher } from './payloadCipher';

export function memoryStorage(entries: Record<string, string> = {}): KeyValueStorage & { entries: Map<string, string> } {
  const map = new Map(Object.entries(entries));
  return {
    entries: map,
    get length() {
      return map.size;
    },
    key: (index) => [...map.keys()][index] ?? null,
    getItem: (key) => map.get(key) ?? null,
    setItem: (key, value) => void map.set(key, value),
    removeItem: (key) => void map.delete(key),
  };
}

export interface MarkingCipher extends PayloadCipher {
  activeScope: string | null;
  clears: number;
}

/** Wraps values as { sealedFor, value } while a scope is active; enough to see what was sealed and for whom. */
export function markingCipher(activeScope: string | null): MarkingCipher {
  const cipher: MarkingCipher = {
    activeScope,
    clears: 0,
    async encryptIfPossible(scopeKey, value) {
      return cipher.activeScope === scopeKey ? { sealedFor: scopeKey, value } : value;
    },
    async decryptIfEncrypted(scopeKey, stored) {
      if (stored !== null && typeof stored === 'object' && 'sealedFor' in stored && 'value' in stored) {
        if (stored.sealedFor !== scopeKey || cipher.activeScope !== scopeKey) throw new Error('Encryption key is not active for this scope');
        return stored.value;
      }
      return stored;
    },
    clearActiveKey() {
      cipher.activeScope = null;
      cipher.clears += 1;
    },
  };
  return cipher;
}
