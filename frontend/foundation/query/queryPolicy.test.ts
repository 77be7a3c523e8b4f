import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/apiError';
import { clearCacheOnTenantChange, createQueryClient, queryRetryDelay, shouldRetryQuery } from './queryPolicy';

const apiError = (status: number, body: unknown = {}) =>
  new ApiError({ status, body, route: '/v1/x', durationMs: 0 });

describe('shouldRetryQuery', () => {
  it.each([
    ['a 403', apiError(403), 0, false],
    ['a 404', apiError(404), 0, false],
    ['a 400', apiError(400), 0, false],
    ['a 408', apiError(408), 0, true],
    ['a 425', apiError(425), 1, true],
    ['a 429', apiError(429), 2, true],
    ['a 429 after three failures', apiError(429), 3, false],
    ['a 500', apiError(500), 0, true],
    ['a status-0 network error', apiError(0, { code: 'NETWORK_ERROR', message: 'offline' }), 2, true],
    ['a plain error', new Error('boom'), 1, true],
    ['an unsynced replica', new Error('DENTAL_OFFLINE_NOT_SYNCED'), 0, false],
    ['an unsynced replica with detail', new Error('DENTAL_OFFLINE_NOT_SYNCED:patients'), 0, false],
    ['an API error saying the replica is unsynced', apiError(503, { code: 'DENTAL_OFFLINE_NOT_SYNCED' }), 0, false],
    ['a request the host refused', apiError(0, { code: 'REQUEST_REFUSED', message: 'request_refused' }), 0, false],
    ['a success answer that is not JSON', apiError(200, { code: 'INVALID_RESPONSE', message: 'invalid_response' }), 0, false],
  ])('%s (failures before: %i) → %s', (_case, error, failuresBefore, expected) => {
    expect(shouldRetryQuery(failuresBefore, error)).toBe(expected);
  });
});

describe('queryRetryDelay', () => {
  it.each([
    [0, 400],
    [1, 800],
    [2, 1600],
    [3, 1600],
    [10, 1600],
  ])('retry %i waits %i ms', (index, delay) => {
    expect(queryRetryDelay(index)).toBe(delay);
  });
});

describe('query client', () => {
  afterEach(() => vi.useRealTimers());

  async function attemptTimes(error: ApiError): Promise<number[]> {
    vi.useFakeTimers();
    const client = createQueryClient();
    const attempts: number[] = [];
    const start = Date.now();
    const fetching = client
      .fetchQuery({
        queryKey: ['read', error.status],
        queryFn: () => {
          attempts.push(Date.now() - start);
          return Promise.reject(error);
        },
      })
      .catch(() => undefined);
    await vi.runAllTimersAsync();
    await fetching;
    client.clear();
    return attempts;
  }

  it('retries a 429 read three times after 400, 800 and 1600 ms', async () => {
    expect(await attemptTimes(apiError(429))).toEqual([0, 400, 1200, 2800]);
  });

  it.each([
    ['a 403', apiError(403)],
    ['a refused request', apiError(0, { code: 'REQUEST_REFUSED' })],
    ['an unreadable success answer', apiError(200, { code: 'INVALID_RESPONSE' })],
  ])('does not retry %s', async (_case, error) => {
    expect(await attemptTimes(error)).toEqual([0]);
  });

  it('never retries writes', async () => {
    const client = createQueryClient();
    const write = vi.fn(() => Promise.reject(apiError(503)));
    await expect(client.getMutationCache().build(client, { mutationFn: write }).execute(undefined)).rejects.toThrow();
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('keeps unused entries for 30 minutes and treats data as stale at once', () => {
    const options = createQueryClient().getDefaultOptions().queries;
    expect(options).toMatchObject({ gcTime: 1_800_000, staleTime: 0, refetchOnWindowFocus: true, refetchOnReconnect: true, networkMode: 'online' });
  });

  it('clears the whole cache when the selected tenant changes', () => {
    const client = createQueryClient();
    const onTenant = clearCacheOnTenantChange(client);
    onTenant('t1');
    client.setQueryData(['patients'], [1]);
    onTenant('t1');
    expect(client.getQueryData(['patients'])).toEqual([1]);
    onTenant('t2');
    expect(client.getQueryData(['patients'])).toBeUndefined();
  });
});
