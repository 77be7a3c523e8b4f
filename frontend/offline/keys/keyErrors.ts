/** The failures of the key module that callers tell apart, by their system code. */
export type KeyErrorCode =
  | 'CRYPTO_NOT_READY'
  | 'ENCRYPTION_CONTEXT_REQUIRED'
  | 'NETWORK_UNAVAILABLE'
  | 'LEGACY_DEK_UNRECOVERABLE_PENDING_OPERATIONS'
  | 'DEVICE_KEYSTORE_OPEN_FAILED'
  | 'DEVICE_KEYSTORE_TX_ABORTED'
  | 'DEVICE_KEYSTORE_GET_FAILED'
  | 'DEVICE_KEYSTORE_PUT_FAILED'
  | 'OFFLINE_UNLOCK_NOT_CONFIGURED'
  | 'OFFLINE_NOT_INSTALLED'
  | 'OFFLINE_DEVICE_SECRET_MISSING'
  | 'PIN_INVALID';

export class KeyError extends Error {
  readonly code: KeyErrorCode;
  constructor(code: KeyErrorCode, message: string = code) {
    super(message);
    this.name = 'KeyError';
    this.code = code;
  }
}
