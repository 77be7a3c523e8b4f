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

const KEY_NOT_ACTIVE = 'Encryption key is not active for this scope';

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object';
}

/**
 * Wraps values as { sealedFor, value } while a scope is active; enough to see what was sealed and for whom.
 * Operation payloads also carry the table and row they were sealed for, and open only there.
 */
export function markingCipher(activeScope: string | null): MarkingCipher {
  const cipher: MarkingCipher = {
    activeScope,
    clears: 0,
    hasActiveKey: (scopeKey) => cipher.activeScope === scopeKey,
    async encryptOperationPayload(scopeKey, value, table, rowKey, required) {
      if (cipher.activeScope !== scopeKey) {
        if (required) throw new Error('CRYPTO_NOT_READY');
        return value;
      }
      return { sealedFor: scopeKey, table, rowKey, value };
    },
    async decryptOperationPayload(scopeKey, stored, table, rowKey) {
      if (!isRecord(stored) || !('sealedFor' in stored)) return stored;
      if (cipher.activeScope !== scopeKey) throw new Error(KEY_NOT_ACTIVE);
      if (stored.sealedFor !== scopeKey || stored.table !== table || stored.rowKey !== rowKey) throw new Error('sealed for another row');
      return stored.value;
    },
    async encryptIfPossible(scopeKey, value) {
      return cipher.activeScope === scopeKey ? { sealedFor: scopeKey, value } : value;
    },
    async decryptIfEncrypted(scopeKey, stored) {
      if (isRecord(stored) && 'sealedFor' in stored && 'value' in stored) {
        if (stored.sealedFor !== scopeKey || cipher.activeScope !== scopeKey) throw new Error(KEY_NOT_ACTIVE);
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
