// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { normalizeEmployeeSessionTtl } from './employeeSessionLifetime';
import { loginBody } from './sessionApi';
import { SESSION_PROVIDER_MISSING, useSession } from './SessionProvider';

describe('useSession', () => {
  it('fails outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Reader() {
      useSession();
      return null;
    }
    expect(() => render(<Reader />)).toThrow(SESSION_PROVIDER_MISSING);
    vi.restoreAllMocks();
  });
});

describe('login body', () => {
  it.each([
    ['a code alone', { activationCode: '12345678' }, { activationCode: '12345678' }],
    ['e-mail and password', { email: 'a@b.c', password: 'p' }, { email: 'a@b.c', password: 'p' }],
    ['an empty password when none is given', { email: 'a@b.c' }, { email: 'a@b.c', password: '' }],
  ])('sends %s', (_case, credentials, body) => {
    expect(loginBody(credentials)).toEqual(body);
  });
});

describe('employee session lifetime', () => {
  it.each<[unknown, unknown, number]>([
    [604_800, undefined, 604_800],
    [3600, 28_800, 28_800],
    [3600, 12, 86_400],
    ['86400', undefined, 86_400],
  ])('normalises %o with fallback %o to %i', (value, fallback, expected) => {
    expect(normalizeEmployeeSessionTtl(value, fallback)).toBe(expected);
  });
});
