import { describe, expect, it } from 'vitest';
import { KeyError } from '../keys/keyErrors';
import { DentalOfflineWriteError } from './offlineWrite';
import { pendingErrorMessageKey } from './pendingErrorMessages';
import { PendingOperationError } from './pendingOperationErrors';

describe('messages for failed local writes', () => {
  it.each<[string, unknown, string | undefined]>([
    ['a refused permission', new DentalOfflineWriteError('PERMISSION_DENIED'), 'errors.FORBIDDEN'],
    ['an inactive key', new Error('Encryption key is not active for this scope'), 'offline.errors.cryptoNotReady'],
    ['a key not ready', new KeyError('CRYPTO_NOT_READY'), 'offline.errors.cryptoNotReady'],
    ['no network', new KeyError('NETWORK_UNAVAILABLE'), 'offline.errors.networkUnavailable'],
    ['an exhausted clock', new PendingOperationError('HLC_INVALID_CLOCK'), 'offline.errors.clockInvalid'],
    ['a check of a clinic feature', new DentalOfflineWriteError('DENTAL_PATIENT_NOT_FOUND'), 'offline.errors.saveFailed'],
    ['a doctor payment above what remains', new DentalOfflineWriteError('DENTAL_DOCTOR_OVERPAYMENT'), 'dental.doctor.payment.tooMuch'],
    ['an unrelated error', new TypeError('x'), undefined],
  ])('%s', (_case, error, key) => {
    expect(pendingErrorMessageKey(error)).toBe(key);
  });
});
