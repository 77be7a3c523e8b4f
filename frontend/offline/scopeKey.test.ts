import { describe, expect, it } from 'vitest';
import {
  buildLocalScopeKey,
  INVALID_SCOPE_KEY_MESSAGE,
  normalizeLocalScopeKey,
  SCOPE_KEY_FORMAT_MESSAGE,
  splitLocalScopeKey,
} from './scopeKey';

const TENANT = '0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b';
const USER = '0190a1b2-c3d4-7e5f-9a6b-000000000042';

describe('buildLocalScopeKey', () => {
  it('joins tenant and user with ":"', () => {
    expect(buildLocalScopeKey(TENANT, USER)).toBe(`${TENANT}:${USER}`);
  });

  it('builds the lower-case key from upper-case UUIDs', () => {
    expect(buildLocalScopeKey(TENANT.toUpperCase(), USER.toUpperCase())).toBe(`${TENANT}:${USER}`);
  });

  it.each([
    ['a tenant id one character short', TENANT.slice(1), USER],
    ['a user id one character long', TENANT, `${USER}0`],
    ['a non-hexadecimal digit', TENANT.replace('a', 'g'), USER],
    ['an empty tenant id', '', USER],
    ['a colon inside the user id', TENANT, `${USER.slice(0, 35)}:`],
  ])('refuses %s', (_case, tenantId, userId) => {
    expect(() => buildLocalScopeKey(tenantId, userId)).toThrow(SCOPE_KEY_FORMAT_MESSAGE);
  });
});

describe('normalizeLocalScopeKey', () => {
  it('accepts upper-case hexadecimal digits and lower-cases them', () => {
    expect(normalizeLocalScopeKey(`${TENANT}:${USER}`.toUpperCase())).toBe(`${TENANT}:${USER}`);
  });

  it.each([[''], [`${TENANT}${USER}`], [`${TENANT}:${USER}:x`], [` ${TENANT}:${USER}`]])('refuses %j', (key) => {
    expect(() => normalizeLocalScopeKey(key)).toThrow(SCOPE_KEY_FORMAT_MESSAGE);
  });
});

describe('splitLocalScopeKey', () => {
  it('splits at the first ":"', () => {
    expect(splitLocalScopeKey(`${TENANT}:${USER}`)).toEqual({ tenantId: TENANT, userId: USER });
    expect(splitLocalScopeKey('a:b:c')).toEqual({ tenantId: 'a', userId: 'b:c' });
  });

  it.each([[':user'], ['tenant:'], ['no-separator'], ['']])('refuses %j', (key) => {
    expect(() => splitLocalScopeKey(key)).toThrow(INVALID_SCOPE_KEY_MESSAGE);
  });
});
