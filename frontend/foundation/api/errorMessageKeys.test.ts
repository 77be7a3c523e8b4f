import { describe, expect, it } from 'vitest';
import { ApiError, INVALID_RESPONSE_BODY, NETWORK_FAILURE_BODY, REQUEST_REFUSED_BODY } from './apiError';
import { errorMessageKey } from './errorMessageKeys';

const apiError = (status: number, body: unknown = {}) => new ApiError({ status, body, route: '/v1/x', durationMs: 0 });

describe('errorMessageKey', () => {
  it.each([
    ['a request the host refused', apiError(0, REQUEST_REFUSED_BODY), 'errors.REQUEST_REFUSED'],
    ['a success answer that is not JSON', apiError(200, INVALID_RESPONSE_BODY), 'errors.INVALID_RESPONSE'],
    ['a failed transfer', apiError(0, NETWORK_FAILURE_BODY), 'errors.NETWORK'],
    ['a status-0 error without a code', apiError(0), 'errors.NETWORK'],
    ['a service code', apiError(403, { code: 'PERMISSION_DENIED' }), 'errors.FORBIDDEN'],
    ['an unknown service code', apiError(418, { code: 'TEAPOT' }), undefined],
    ['an error that is not an API error', new Error('REQUEST_REFUSED'), undefined],
  ])('%s → %s', (_case, error, key) => {
    expect(errorMessageKey(error)).toBe(key);
  });
});
