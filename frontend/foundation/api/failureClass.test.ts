import { describe, expect, it } from 'vitest';
import { ApiError, INVALID_RESPONSE_BODY, NETWORK_FAILURE_BODY, OFFLINE_ERROR_BODY, REQUEST_REFUSED_BODY } from './apiError';
import { classifyFailure, isRetryableFailureClass, type FailureClass } from './failureClass';

const apiError = (status: number, body: unknown = {}) => new ApiError({ status, body, route: '/v1/x', durationMs: 0 });

describe('classifyFailure', () => {
  it.each<[string, unknown, FailureClass, string, boolean]>([
    ['a request the host refused', apiError(0, REQUEST_REFUSED_BODY), 'validation', 'REQUEST_REFUSED', false],
    ['a success answer that is not JSON', apiError(200, INVALID_RESPONSE_BODY), 'unknown', 'INVALID_RESPONSE', false],
    ['a failed transfer', apiError(0, NETWORK_FAILURE_BODY), 'network', 'HTTP_0', true],
    ['a request refused offline', apiError(0, OFFLINE_ERROR_BODY), 'network', 'HTTP_0', true],
    ['a 408', apiError(408), 'timeout', 'HTTP_408', true],
    ['a 401', apiError(401), 'unauthorized', 'HTTP_401', false],
    ['a 403', apiError(403), 'permission', 'HTTP_403', false],
    ['a 404', apiError(404), 'server', 'HTTP_404', true],
    ['a 429', apiError(429), 'server', 'HTTP_429', true],
    ['a 503', apiError(503), 'server', 'HTTP_503', true],
    ['a 409', apiError(409, { code: 'CONFLICT' }), 'validation', 'HTTP_409', false],
    ['a 400', apiError(400, { code: 'VALIDATION_ERROR' }), 'validation', 'HTTP_400', false],
    ['a plain error', new TypeError('boom'), 'unknown', 'TypeError', false],
    ['a thrown text', 'boom', 'unknown', 'ERROR', false],
  ])('%s → %s (%s), retryable: %s', (_case, error, failureClass, code, retryable) => {
    expect(classifyFailure(error)).toEqual({ class: failureClass, code });
    expect(isRetryableFailureClass(failureClass)).toBe(retryable);
  });
});
