import { describe, expect, it } from 'vitest';
import { parseBuildInfo } from './buildIdentity';

describe('parseBuildInfo', () => {
  const valid = { buildId: '0123456789ab-20260514T101500Z', builtAt: '2026-05-14T10:15:00.000Z', version: 1 };

  it('accepts a complete record', () => {
    expect(parseBuildInfo(valid)).toEqual(valid);
  });

  it.each([
    ['version 2', { ...valid, version: 2 }],
    ['version as text', { ...valid, version: '1' }],
    ['an empty build id', { ...valid, buildId: '' }],
    ['a missing build id', { builtAt: valid.builtAt, version: 1 }],
    ['an empty build time', { ...valid, builtAt: '' }],
    ['a missing build time', { buildId: valid.buildId, version: 1 }],
    ['no object', 'build'],
  ])('refuses %s', (_case, value) => {
    expect(parseBuildInfo(value)).toBeNull();
  });
});
