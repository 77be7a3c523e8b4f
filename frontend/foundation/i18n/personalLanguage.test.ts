// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeHostBridge, removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { isCatalogueReady } from './catalogues';
import { setPersonalLanguage } from './personalLanguage';

afterEach(() => removeFakeHostBridge());

function answering(status: number, body?: string) {
  return installFakeHostBridge({
    api_request: () => ({ status, headers: {}, bodyBase64: body === undefined ? '' : btoa(body) }),
  });
}

describe('setPersonalLanguage', () => {
  it.each([
    ['ar', 'rtl'],
    ['en', 'ltr'],
  ] as const)('loads the %s catalogue and saves the user override with direction %s', async (code, direction) => {
    const host = answering(200, '{}');
    await setPersonalLanguage('tenant-1', code);
    expect(isCatalogueReady(code)).toBe(true);
    const request = host.calls[0]?.args?.request as { method: string; url: string; headers: Record<string, string>; bodyText: string };
    expect(request.method).toBe('PUT');
    expect(request.url).toMatch(/\/v1\/tenant\/preferences$/);
    expect(request.headers['x-tenant-id']).toBe('tenant-1');
    expect(JSON.parse(request.bodyText)).toEqual({ overrides: { 'locale.code': code, 'locale.direction': direction } });
  });

  it.each([
    ['the body message', 403, '{"code":"FORBIDDEN","message":"Not allowed here"}', 'Not allowed here'],
    ['the generic text without a message', 500, '<html/>', 'Preference update failed'],
    ['the generic text for a blank message', 400, '{"message":" "}', 'Preference update failed'],
  ])('fails with %s', async (_case, status, body, message) => {
    answering(status, body);
    await expect(setPersonalLanguage('tenant-1', 'en')).rejects.toThrow(message);
  });
});
