import { describe, expect, it } from 'vitest';
import { ApiError } from '../../foundation/api/apiError';
import { classifySyncError, failureRecordOf, isUnsupportedApiVersion, syncNotAllowedError } from './syncErrors';

function apiError(status: number, body: unknown = undefined): ApiError {
  return new ApiError({ status, body, route: '/tenant/sync/v2/push', durationMs: 1 });
}

describe('classifySyncError', () => {
  it.each([
    [syncNotAllowedError(), { class: 'unauthorized', code: 'SYNC_NOT_ALLOWED', pause: true, notFound: false }],
    [new TypeError('boom'), { class: 'unknown', code: 'TypeError', pause: false, notFound: false }],
    [apiError(0), { class: 'network', code: 'HTTP_0', pause: false, notFound: false }],
    [apiError(408), { class: 'timeout', code: 'HTTP_408', pause: false, notFound: false }],
    [apiError(401), { class: 'unauthorized', code: 'HTTP_401', pause: true, notFound: false }],
    [apiError(403), { class: 'permission', code: 'HTTP_403', pause: false, notFound: false }],
    [apiError(404), { class: 'server', code: 'HTTP_404', pause: false, notFound: true }],
    [apiError(429), { class: 'server', code: 'HTTP_429', pause: false, notFound: false }],
    [apiError(503), { class: 'server', code: 'HTTP_503', pause: false, notFound: false }],
    [apiError(422), { class: 'validation', code: 'HTTP_422', pause: false, notFound: false }],
  ])('%s', (error, expected) => {
    expect(classifySyncError(error)).toEqual(expected);
  });
});

describe('failure records and the protocol fallback', () => {
  it('trims and cuts the code, and names an empty one', () => {
    const at = new Date('2026-12-13T10:00:00.000Z');
    expect(failureRecordOf({ class: 'server', code: `  ${'X'.repeat(200)}  ` }, at).code).toHaveLength(128);
    expect(failureRecordOf({ class: 'unknown', code: '   ' }, at)).toEqual({ class: 'unknown', code: 'SYNC_FAILED', at: at.toISOString() });
  });

  it('falls back only on the unsupported-version code, not on any not-found', () => {
    expect(isUnsupportedApiVersion(apiError(404, { code: 'UNSUPPORTED_API_VERSION' }))).toBe(true);
    expect(isUnsupportedApiVersion(apiError(404, { code: 'NOT_FOUND' }))).toBe(false);
    expect(isUnsupportedApiVersion(apiError(404))).toBe(false);
  });
});
