/**
 * The seam between the local database and the encryption key module. The
 * local database never encrypts by itself: the signed-in runtime hands it
 * the key module's functions.
 */
import type { LocalScopeKey } from './scopeKey';

export interface PayloadCipher {
  /** A sealed payload when the scope's data key is active, else the value unchanged (reference rows, cached documents). */
  encryptIfPossible(scopeKey: LocalScopeKey, value: unknown): Promise<unknown>;
  /** The plain value of a stored payload; values that were stored unsealed come back as they are. */
  decryptIfEncrypted(scopeKey: LocalScopeKey, stored: unknown): Promise<unknown>;
  /** Forgets the active data key (sign-out). */
  clearActiveKey(): void;
}
