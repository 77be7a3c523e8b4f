import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/apiError';
import { DentalOfflineWriteError } from '../../offline/pending/offlineWrite';
import { KeyError } from '../../offline/keys/keyErrors';
import type { MessageKey } from '../i18n/messageKeys';
import { failureMessageKey } from './failureText';

const BY_CODE: Readonly<Record<string, MessageKey>> = { PATIENT_HAS_HISTORY: 'dental.patient.deleteHasHistory' };
const refused = (code: string, status = 409) => new ApiError({ status, body: { code }, route: '/tenant/dental/patients/p', durationMs: 1 });

describe('the text of a failure', () => {
  it.each([
    ['the service refusing with a code the screen names', refused('PATIENT_HAS_HISTORY'), 'dental.patient.deleteHasHistory'],
    ['an offline writer refusing with the same code', new DentalOfflineWriteError('PATIENT_HAS_HISTORY'), 'dental.patient.deleteHasHistory'],
    ['the service refusing with a common code', refused('RATE_LIMITED', 429), 'errors.RATE_LIMITED'],
    ['an offline failure whose code the screen does not name', new KeyError('CRYPTO_NOT_READY'), 'dental.patient.deleteFailed'],
    ['an error without a code', new Error('boom'), 'dental.patient.deleteFailed'],
  ])('%s', (_case, error, key) => {
    expect(failureMessageKey(error, 'dental.patient.deleteFailed', BY_CODE)).toBe(key);
  });
});
