/**
 * The seam between the local database and the encryption key module. The
 * local database never encrypts by itself: the signed-in runtime hands it
 * the key module's functions.
 */
import type { LocalScopeKey } from './scopeKey';

/** What the outbox needs of the key module: version 2 payloads bound to their table and row. */
export interface OperationPayloadCipher {
  /** True only when the data key of exactly this scope is active. */
  hasActiveKey(scopeKey: LocalScopeKey): boolean;
  /**
   * A version 2 payload bound to (`table`, `rowKey`). Without an active key it fails when
   * `required`, and otherwise returns the value unchanged.
   */
  encryptOperationPayload(scopeKey: LocalScopeKey, value: unknown, table: string, rowKey: string, required: boolean): Promise<unknown>;
  /** The plain value of a stored operation payload (version 2 or 1); values stored unsealed come back as they are. */
  decryptOperationPayload(scopeKey: LocalScopeKey, stored: unknown, table: string, rowKey: string): Promise<unknown>;
}

export interface PayloadCipher extends OperationPayloadCipher {
  /** A sealed payload when the scope's data key is active, else the value unchanged (reference rows, cached documents). */
  encryptIfPossible(scopeKey: LocalScopeKey, value: unknown): Promise<unknown>;
  /** The plain value of a stored payload; values that were stored unsealed come back as they are. */
  decryptIfEncrypted(scopeKey: LocalScopeKey, stored: unknown): Promise<unknown>;
  /** Forgets the active data key (sign-out). */
  clearActiveKey(): void;
}
