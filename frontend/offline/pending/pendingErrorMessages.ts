/**
 * Which catalogue text tells the user why a local write or an outbox entry
 * failed. The clinic features add the texts of their own checks' codes
 * (the same codes the clinic service answers online).
 */
import type { MessageKey } from '../../foundation/i18n/messageKeys';
import { KEY_NOT_ACTIVE_MESSAGE } from '../keys/activeKey';
import { KeyError } from '../keys/keyErrors';
import { DentalOfflineWriteError } from './offlineWrite';
import { PendingOperationError } from './pendingOperationErrors';

export const PENDING_ERROR_MESSAGE_KEYS: Readonly<Record<string, MessageKey>> = {
  PERMISSION_DENIED: 'errors.FORBIDDEN',
  VALIDATION_ERROR: 'errors.VALIDATION_ERROR',
  CRYPTO_NOT_READY: 'offline.errors.cryptoNotReady',
  NETWORK_UNAVAILABLE: 'offline.errors.networkUnavailable',
  HLC_INVALID_CLOCK: 'offline.errors.clockInvalid',
  HLC_SCOPE_META_MISSING: 'offline.errors.saveFailed',
  DENTAL_DOCTOR_NOT_FOUND: 'dental.doctor.notFound',
  DENTAL_DOCTOR_SERVICE_NOT_FOUND: 'dental.doctor.service.notFound',
  DENTAL_PAYMENT_NOT_FOUND: 'dental.doctor.payment.notFound',
  DENTAL_DOCTOR_OVERPAYMENT: 'dental.doctor.payment.tooMuch',
  DENTAL_DOCTOR_HAS_HISTORY: 'dental.doctor.deleteHasHistory',
};

/** The code of a failure of this module or the key module, or null for any other error. */
function codeOf(error: unknown): string | null {
  if (error instanceof DentalOfflineWriteError || error instanceof PendingOperationError || error instanceof KeyError) return error.code;
  if (error instanceof Error && error.message === KEY_NOT_ACTIVE_MESSAGE) return 'CRYPTO_NOT_READY';
  return null;
}

/** The message key for a failed local write; undefined when the error is not one this module knows. */
export function pendingErrorMessageKey(error: unknown): MessageKey | undefined {
  const code = codeOf(error);
  if (code === null) return undefined;
  return Object.hasOwn(PENDING_ERROR_MESSAGE_KEYS, code) ? PENDING_ERROR_MESSAGE_KEYS[code] : 'offline.errors.saveFailed';
}
