// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeHostBridge, removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { replaceReadableCookies } from '../desktop/readableCookies';
import { BASE64_SLICE_BYTES, base64ToBytes, bytesToBase64 } from './base64';
import { convertBody, nativeFetch } from './desktopTransport';

afterEach(() => {
  removeFakeHostBridge();
  replaceReadableCookies({});
});

function patterned(length: number): Uint8Array<ArrayBuffer> {
  return Uint8Array.from({ length }, (_, index) => (index * 31 + 7) % 256);
}

describe('bytesToBase64', () => {
  it.each([0, 1, BASE64_SLICE_BYTES - 1, BASE64_SLICE_BYTES, BASE64_SLICE_BYTES + 1, 3 * BASE64_SLICE_BYTES + 5])(
    'encodes %i bytes like a whole-buffer encoder and decodes back',
    (length) => {
      const bytes = patterned(length);
      const encoded = bytesToBase64(bytes);
      expect(encoded).toBe(Buffer.from(bytes).toString('base64'));
      expect(base64ToBytes(encoded)).toEqual(bytes);
    },
  );
});

describe('convertBody', () => {
  const bytes = patterned(10);
  it.each([
    ['nothing', undefined, { bodyText: null, bodyBase64: null, bodyIsBase64: false }],
    ['text', '{"a":1}', { bodyText: '{"a":1}', bodyBase64: null, bodyIsBase64: false }],
    ['a URL-encoded form', new URLSearchParams({ a: '1 2', b: 'x' }), { bodyText: 'a=1+2&b=x', bodyBase64: null, bodyIsBase64: false }],
    ['a byte buffer', bytes.buffer, { bodyText: null, bodyBase64: Buffer.from(bytes).toString('base64'), bodyIsBase64: true }],
    ['a view on part of a buffer', bytes.subarray(2, 5), { bodyText: null, bodyBase64: Buffer.from(bytes.subarray(2, 5)).toString('base64'), bodyIsBase64: true }],
    ['a blob', new Blob([bytes]), { bodyText: null, bodyBase64: Buffer.from(bytes).toString('base64'), bodyIsBase64: true }],
  ])('converts %s', async (_case, body, expected) => {
    expect(await convertBody(body)).toEqual(expected);
  });

  it.each([
    ['a plain object', { a: 1 }],
    ['a number', 5],
    ['form data', new FormData()],
  ])('refuses %s', async (_case, body) => {
    await expect(convertBody(body)).rejects.toThrow('DESKTOP_TRANSPORT_UNSUPPORTED_BODY');
  });
});

describe('nativeFetch', () => {
  it('adds the CSRF token to unsafe methods unless the request carries one, and builds the response', async () => {
    replaceReadableCookies({ orvane_csrf: 'map-token' });
    const host = installFakeHostBridge({
      api_request: () => ({ status: 201, headers: { 'x-request-id': 'r' }, bodyBase64: btoa('{"id":1}'), readableCookies: { orvane_csrf: 'map-token' } }),
    });
    const response = await nativeFetch('/api/v1/x', { method: 'POST', body: '{}' });
    const withOwn = await nativeFetch('/api/v1/x', { method: 'POST', headers: { 'X-CSRF-Token': 'own' } });
    const requests = host.calls.map((call) => (call.args?.request as { headers: Record<string, string> }).headers);
    expect(requests[0]?.['x-csrf-token']).toBe('map-token');
    expect(requests[1]?.['x-csrf-token']).toBe('own');
    expect(response.status).toBe(201);
    expect(response.headers.get('x-request-id')).toBe('r');
    expect(await response.json()).toEqual({ id: 1 });
    expect(withOwn.status).toBe(201);
  });

  it.each([
    ['no body field', { status: 200, headers: {} }],
    ['a 204 answer', { status: 204, headers: {}, bodyBase64: '' }],
  ])('builds an empty response for %s', async (_case, record) => {
    installFakeHostBridge({ api_request: () => record });
    const response = await nativeFetch('/api/v1/x', { method: 'GET' });
    expect(response.status).toBe(record.status);
    expect(await response.text()).toBe('');
  });
});
