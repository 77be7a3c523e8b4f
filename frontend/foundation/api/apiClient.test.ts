// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHostBridge, removeFakeHostBridge, type FakeHostBridge } from '../desktop/fakeHostBridge';
import { readableCookieSnapshot, replaceReadableCookies } from '../desktop/readableCookies';
import { feedSessionEvent } from '../session/sessionStateStore';
import { ApiError } from './apiError';
import { jsonRequest, rawRequest } from './apiClient';
import { setForcedOffline } from './localGate';
import { setDefaultRequestContext } from './requestContext';
import { AUTH_UNAUTHORIZED_EVENT } from '../events/windowEvents';

interface HostAnswer {
  status: number;
  headers?: Record<string, string>;
  body?: unknown;
  readableCookies?: Record<string, string>;
  sessionEpoch?: number;
}

interface SentRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  bodyText: string | null;
  bodyBase64: string | null;
  bodyIsBase64: boolean;
}

let host: FakeHostBridge;
let answer: HostAnswer;

function sentRequests(): SentRequest[] {
  return host.calls.filter((call) => call.command === 'api_request').map((call) => call.args?.request as SentRequest);
}

function lastSent(): SentRequest {
  const sent = sentRequests();
  expect(sent).not.toHaveLength(0);
  return sent[sent.length - 1] as SentRequest;
}

beforeEach(() => {
  answer = { status: 200, body: { ok: true } };
  host = installFakeHostBridge({
    api_request: () => ({
      status: answer.status,
      headers: answer.headers ?? { 'content-type': 'application/json' },
      bodyBase64: answer.body === undefined ? '' : btoa(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body)),
      ...(answer.readableCookies ? { readableCookies: answer.readableCookies } : {}),
      ...(answer.sessionEpoch === undefined ? {} : { sessionEpoch: answer.sessionEpoch }),
    }),
  });
});

afterEach(() => {
  removeFakeHostBridge();
  replaceReadableCookies({});
  setDefaultRequestContext(null, null);
  setForcedOffline(false);
  feedSessionEvent('reset');
  vi.restoreAllMocks();
});

describe('request headers', () => {
  it('sends one fresh id as both request and correlation id, and the default tenant and branch', async () => {
    setDefaultRequestContext('tenant-a', 'branch-a');
    await rawRequest('/tenant/branches');
    const first = lastSent();
    expect(first.url).toBe('https://api.n6dental.app/api/v1/tenant/branches');
    expect(first.headers['x-request-id']).toMatch(/^[0-9a-f-]{36}$/);
    expect(first.headers['x-correlation-id']).toBe(first.headers['x-request-id']);
    expect(first.headers['x-tenant-id']).toBe('tenant-a');
    expect(first.headers['x-branch-id']).toBe('branch-a');
    await rawRequest('/tenant/branches');
    expect(lastSent().headers['x-request-id']).not.toBe(first.headers['x-request-id']);
  });

  it('lets explicit tenant, branch and request id win over the defaults', async () => {
    setDefaultRequestContext('tenant-a', 'branch-a');
    await rawRequest('tenant/context', { tenantId: 'tenant-b', branchId: 'branch-b', requestId: 'req-1' });
    expect(lastSent().headers).toMatchObject({
      'x-tenant-id': 'tenant-b',
      'x-branch-id': 'branch-b',
      'x-request-id': 'req-1',
      'x-correlation-id': 'req-1',
    });
  });

  it('omits tenant and branch when none is known', async () => {
    await rawRequest('/auth/session');
    expect(lastSent().headers).not.toHaveProperty('x-tenant-id');
    expect(lastSent().headers).not.toHaveProperty('x-branch-id');
  });

  it.each([
    ['GET', false],
    ['get', false],
    ['HEAD', false],
    ['OPTIONS', false],
    ['POST', true],
    ['PUT', true],
    ['PATCH', true],
    ['DELETE', true],
  ])('%s carries the CSRF token: %s', async (method, expected) => {
    replaceReadableCookies({ orvane_csrf: 'csrf-1' });
    await rawRequest('/tenant/things', { method });
    expect(lastSent().headers['x-csrf-token']).toBe(expected ? 'csrf-1' : undefined);
  });

  it('sends no CSRF token on a POST while the readable cookie map has none', async () => {
    await rawRequest('/auth/logout', { method: 'POST' });
    expect(lastSent().headers).not.toHaveProperty('x-csrf-token');
  });
});

describe('local gate', () => {
  it.each([
    ['GET', '/auth/session?x=1', true],
    ['get', '/v1/auth/memberships', true],
    ['POST', '/auth/login', true],
    ['GET', '/health', true],
    ['POST', '/auth/session', false],
    ['GET', '/tenant/branches', false],
    ['GET', '/health/ready', false],
    ['GET', '/auth/login', false],
  ])('during a local session %s %s reaches the host: %s', async (method, route, allowed) => {
    feedSessionEvent('local_unlock');
    const call = rawRequest(route, { method });
    if (allowed) {
      await expect(call).resolves.toMatchObject({ status: 200 });
      expect(sentRequests()).toHaveLength(1);
    } else {
      await expect(call).rejects.toMatchObject({ status: 0, message: 'offline', body: { code: 'NETWORK_ERROR', message: 'offline' } });
      expect(sentRequests()).toHaveLength(0);
    }
  });

  it.each(['revalidating', 'expired', 'mismatch'] as const)('restricts requests while the session is %s', async (state) => {
    feedSessionEvent('local_unlock');
    feedSessionEvent('probe_started');
    if (state === 'expired') feedSessionEvent('probe_rejected');
    if (state === 'mismatch') feedSessionEvent('probe_other_account');
    await expect(rawRequest('/tenant/branches')).rejects.toMatchObject({ status: 0, message: 'offline' });
    expect(sentRequests()).toHaveLength(0);
  });

  it('refuses even allow-listed requests while forced offline or without network', async () => {
    setForcedOffline(true);
    await expect(rawRequest('/auth/session')).rejects.toMatchObject({ status: 0, message: 'offline' });
    setForcedOffline(false);
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    await expect(rawRequest('/auth/session')).rejects.toMatchObject({ status: 0, message: 'offline' });
    expect(sentRequests()).toHaveLength(0);
  });
});

describe('transport failures', () => {
  it('turns a host refusal into a status-0 network error without the host text', async () => {
    host = installFakeHostBridge({ api_request: () => Promise.reject('error sending request: connection refused') });
    const error = await rawRequest('/auth/session').catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 0, message: 'network_error', code: 'NETWORK_ERROR', route: '/v1/auth/session' });
    expect(JSON.stringify((error as ApiError).body)).not.toContain('connection refused');
  });

  it.each([
    ['the host refusing a method', 'REQUEST_REFUSED: unsupported method: FETCH', 'REQUEST_REFUSED', 'request_refused'],
    ['the host refusing a path outside the API base', 'REQUEST_REFUSED: path outside the API base', 'REQUEST_REFUSED', 'request_refused'],
    ['the host refusing a body, rejected as an Error', new Error('REQUEST_REFUSED: body is not valid base64'), 'REQUEST_REFUSED', 'request_refused'],
    ['a failed transfer', 'error sending request: connection refused', 'NETWORK_ERROR', 'network_error'],
    ['a time-out', 'operation timed out after 30000 ms', 'NETWORK_ERROR', 'network_error'],
    ['a text that mentions a refusal later on', 'TLS: peer said REQUEST_REFUSED: x', 'NETWORK_ERROR', 'network_error'],
    ['the marker without its space', 'REQUEST_REFUSED:unsupported method', 'NETWORK_ERROR', 'network_error'],
  ])('turns %s into a status-0 %s error without the host text', async (_case, rejection, code, message) => {
    host = installFakeHostBridge({ api_request: () => Promise.reject(rejection) });
    const error = await rawRequest('/tenant/things', { method: 'POST', body: '{}' }).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 0, code, message, body: { code, message }, method: 'POST', route: '/v1/tenant/things' });
  });

  it('refuses an unsupported body before anything reaches the host', async () => {
    const body = { plain: 'object' } as unknown as string;
    await expect(rawRequest('/tenant/x', { method: 'POST', body })).rejects.toMatchObject({
      status: 0,
      message: 'network_error',
    });
    expect(sentRequests()).toHaveLength(0);
  });
});

describe('responses', () => {
  it('takes the request id from x-request-id, else x-correlation-id, else its own', async () => {
    answer = { status: 200, headers: { 'x-request-id': 'svc-1', 'x-correlation-id': 'svc-2' } };
    expect((await rawRequest('/a', { requestId: 'own' })).requestId).toBe('svc-1');
    answer = { status: 200, headers: { 'x-correlation-id': 'svc-2' } };
    expect((await rawRequest('/a', { requestId: 'own' })).requestId).toBe('svc-2');
    answer = { status: 200, headers: {} };
    expect((await rawRequest('/a', { requestId: 'own' })).requestId).toBe('own');
  });

  it('merges the readable cookies reported with the answer', async () => {
    replaceReadableCookies({ orvane_csrf: 'old', gone: 'x' });
    answer = { status: 200, readableCookies: { orvane_csrf: 'new' } };
    await rawRequest('/auth/session');
    expect(readableCookieSnapshot()).toEqual({ orvane_csrf: 'new' });
    answer = { status: 200 };
    await rawRequest('/auth/session');
    expect(readableCookieSnapshot()).toEqual({ orvane_csrf: 'new' });
  });

  it.each([
    [false, 1],
    [true, 0],
  ])('a 401 with allowUnauthorized=%s dispatches the unauthorized event %i times and returns the response', async (allow, times) => {
    const listener = vi.fn();
    window.addEventListener(AUTH_UNAUTHORIZED_EVENT, listener);
    answer = { status: 401, body: { code: 'UNAUTHORIZED', message: 'Sign in' } };
    const raw = await rawRequest('/tenant/permissions', { allowUnauthorized: allow });
    window.removeEventListener(AUTH_UNAUTHORIZED_EVENT, listener);
    expect(raw.status).toBe(401);
    expect(listener).toHaveBeenCalledTimes(times);
  });

  it.each([
    ['the epoch the host reports', 7, { sessionEpoch: 7 }],
    ['epoch 0', 0, { sessionEpoch: 0 }],
    ['no epoch from a host that reports none', undefined, {}],
  ])('a 401 event carries %s', async (_case, sessionEpoch, expected) => {
    const details: unknown[] = [];
    const listener = (event: Event) => details.push((event as CustomEvent).detail);
    window.addEventListener(AUTH_UNAUTHORIZED_EVENT, listener);
    answer = { status: 401, headers: { 'x-request-id': 'svc-401' }, body: { code: 'UNAUTHORIZED' }, sessionEpoch };
    const raw = await rawRequest('/tenant/things', { method: 'DELETE' });
    window.removeEventListener(AUTH_UNAUTHORIZED_EVENT, listener);
    expect(details).toEqual([{ route: '/v1/tenant/things', method: 'DELETE', requestId: 'svc-401', ...expected }]);
    expect(Object.hasOwn(details[0] as object, 'sessionEpoch')).toBe(sessionEpoch !== undefined);
    expect(raw.sessionEpoch).toBe(sessionEpoch);
  });

  it('does not dispatch the unauthorized event for other failures', async () => {
    const listener = vi.fn();
    window.addEventListener(AUTH_UNAUTHORIZED_EVENT, listener);
    answer = { status: 403, body: { code: 'FORBIDDEN', message: 'No' } };
    await rawRequest('/tenant/permissions');
    window.removeEventListener(AUTH_UNAUTHORIZED_EVENT, listener);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('jsonRequest', () => {
  it('returns the parsed body of a success and null for an empty one', async () => {
    answer = { status: 200, body: { permissions: ['tenant:read'] } };
    await expect(jsonRequest('/tenant/permissions')).resolves.toEqual({ permissions: ['tenant:read'] });
    answer = { status: 204 };
    await expect(jsonRequest('/auth/logout', { method: 'POST' })).resolves.toBeNull();
  });

  it('sends JSON text with its content type', async () => {
    await jsonRequest('/auth/login', { method: 'POST', body: '{"email":"a@b.c"}' });
    expect(lastSent()).toMatchObject({
      method: 'POST',
      bodyText: '{"email":"a@b.c"}',
      bodyIsBase64: false,
      headers: { 'content-type': 'application/json' },
    });
  });

  it('raises an ApiError built from the error envelope', async () => {
    answer = {
      status: 400,
      headers: { 'x-request-id': 'req-9' },
      body: {
        code: 'VALIDATION_ERROR',
        message: 'Invalid',
        correlationId: 'corr-1',
        fieldErrors: [{ field: 'name', code: 'required' }, { field: 'phone', code: 'format', message: 'digits' }],
      },
    };
    const error = (await jsonRequest('/tenant/patients', { method: 'POST', body: '{}' }).catch((e: unknown) => e)) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({
      status: 400,
      message: 'Invalid: name, phone',
      code: 'VALIDATION_ERROR',
      requestId: 'req-9',
      method: 'POST',
      route: '/v1/tenant/patients',
    });
    expect(error.durationMs).toBeGreaterThanOrEqual(0);
  });

  it.each([
    ['HTML', 200, '<html>Welcome</html>'],
    ['cut-off JSON', 200, '{"permissions": ['],
    ['plain text', 201, 'created'],
  ])('raises an INVALID_RESPONSE error with the status for a success body of %s', async (_case, status, body) => {
    answer = { status, headers: { 'content-type': 'text/plain', 'x-request-id': 'svc-7' }, body };
    const error = (await jsonRequest('/tenant/permissions').catch((e: unknown) => e)) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({
      status,
      code: 'INVALID_RESPONSE',
      message: 'invalid_response',
      requestId: 'svc-7',
      method: 'GET',
      route: '/v1/tenant/permissions',
    });
  });

  it('leaves body, code and field errors empty for a body that is not JSON', async () => {
    answer = { status: 502, headers: { 'content-type': 'text/html' }, body: '<html>Bad gateway</html>' };
    const error = (await jsonRequest('/tenant/x').catch((e: unknown) => e)) as ApiError;
    expect(error).toMatchObject({ status: 502, body: undefined, code: null, fieldErrors: [], message: 'API request failed with status 502' });
  });
});
