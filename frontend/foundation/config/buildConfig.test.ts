import { describe, expect, it } from 'vitest';
import { buildConfig, validateBuildConfig } from './buildConfig';

describe('validateBuildConfig', () => {
  it.each(['/api', 'https://api.example.test/api', 'http://127.0.0.1:8080/api'])('accepts %s as API base URL', (url) => {
    expect(validateBuildConfig({ VITE_N6_API_BASE_URL: url }).apiBaseUrl).toBe(url);
  });

  it.each([
    ['empty', '', 'VITE_N6_API_BASE_URL: is required'],
    ['blank', '   ', 'VITE_N6_API_BASE_URL: is required'],
    ['missing', undefined, 'VITE_N6_API_BASE_URL: is required'],
    ['neither a path nor an absolute URL', 'api', 'VITE_N6_API_BASE_URL: must be an absolute URL or a same-origin path'],
  ])('rejects an API base URL that is %s', (_case, url, line) => {
    expect(() => validateBuildConfig({ VITE_N6_API_BASE_URL: url })).toThrow(
      `Invalid frontend environment configuration:\n${line}`,
    );
  });

  it('lists every problem on its own line', () => {
    expect(() => validateBuildConfig({ VITE_N6_API_BASE_URL: '', VITE_N6_RUNTIME: 'mobile' })).toThrow(
      'Invalid frontend environment configuration:\nVITE_N6_API_BASE_URL: is required\nVITE_N6_RUNTIME: must be "desktop" or "web"',
    );
  });

  it('applies the defaults and freezes the result', () => {
    const config = validateBuildConfig({ VITE_N6_API_BASE_URL: '/api' });
    expect(config).toMatchObject({ desktopProduct: 'dental', runtime: 'desktop', offlineCapabilityPublicKeys: {} });
    expect(Object.isFrozen(config)).toBe(true);
    expect(Object.isFrozen(config.offlineCapabilityPublicKeys)).toBe(true);
  });
});

describe('buildConfig', () => {
  it('validates the bundled settings once and carries exactly one production capability key', () => {
    const config = buildConfig();
    expect(buildConfig()).toBe(config);
    expect(config.apiBaseUrl).toMatch(/^https:\/\/.+\/api$/);
    const keyIds = Object.keys(config.offlineCapabilityPublicKeys);
    expect(keyIds).toHaveLength(1);
    expect(keyIds[0]).toMatch(/^prod-offline-capability-\d{4}-\d{2}-\d+$/);
  });
});
