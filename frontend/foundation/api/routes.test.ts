import { describe, expect, it } from 'vitest';
import { absoluteUrl, normalizeRoute } from './routes';

describe('normalizeRoute', () => {
  it.each([
    ['/tenant/branches', '/v1/tenant/branches'],
    ['tenant/branches', '/v1/tenant/branches'],
    ['/v1/auth/session', '/v1/auth/session'],
    ['/v1', '/v1'],
    ['/health', '/health'],
    ['/health/ready', '/health/ready'],
    ['/v1x/thing', '/v1/v1x/thing'],
    ['/auth/session?x=1', '/v1/auth/session?x=1'],
  ])('%s → %s', (route, normalized) => {
    expect(normalizeRoute(route)).toBe(normalized);
  });
});

describe('absoluteUrl', () => {
  it.each([
    ['https://svc.example.test/api', '/tenant/x', 'https://svc.example.test/api/v1/tenant/x'],
    ['https://svc.example.test/api/', 'tenant/x', 'https://svc.example.test/api/v1/tenant/x'],
    ['/api', '/health/live', '/api/health/live'],
  ])('%s + %s', (base, route, url) => {
    expect(absoluteUrl(route, base)).toBe(url);
  });
});
