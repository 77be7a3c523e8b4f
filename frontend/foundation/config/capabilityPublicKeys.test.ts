import { describe, expect, it } from 'vitest';
import { decodeCapabilityPublicKey, parseCapabilityPublicKeys } from './capabilityPublicKeys';
import { buildConfig } from './buildConfig';

const KEY = 'MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE';

describe('parseCapabilityPublicKeys', () => {
  it.each([
    ['text that is not JSON', 'not json'],
    ['a JSON array', '["a"]'],
    ['JSON null', 'null'],
    ['a JSON string', '"key"'],
    ['nothing', undefined],
  ])('yields an empty map for %s', (_case, text) => {
    expect(parseCapabilityPublicKeys(text)).toEqual({});
  });

  it('drops bad entries and keeps the others', () => {
    const text = JSON.stringify({
      'prod-offline-capability-2026-05-1': 'a',
      ['k'.repeat(64)]: 'b',
      ['k'.repeat(65)]: 'too long',
      'has space': 'dropped',
      'non.string_value': 42,
      '': 'empty id',
      'ünicode': 'dropped',
    });
    expect(parseCapabilityPublicKeys(text)).toEqual({ 'prod-offline-capability-2026-05-1': 'a', ['k'.repeat(64)]: 'b' });
  });
});

describe('decodeCapabilityPublicKey', () => {
  const bytes = Uint8Array.from({ length: 32 }, (_, index) => index * 7 + 250);
  const standard = btoa(String.fromCharCode(...bytes));
  const urlSafe = standard.replace(/\+/g, '-').replace(/\//g, '_');

  it.each([
    ['standard base64 with padding', standard],
    ['URL-safe base64 without padding', urlSafe.replace(/=+$/, '')],
  ])('decodes %s to 32 bytes', (_case, text) => {
    expect(decodeCapabilityPublicKey(text)).toEqual(bytes);
  });

  it.each([
    ['31 bytes', btoa('x'.repeat(31))],
    ['33 bytes', btoa('x'.repeat(33))],
    ['a DER-wrapped key', KEY],
    ['characters outside base64', '!!!!'],
  ])('refuses %s', (_case, text) => {
    expect(decodeCapabilityPublicKey(text)).toBeNull();
  });

  it('accepts the built-in production key', () => {
    for (const value of Object.values(buildConfig().offlineCapabilityPublicKeys)) {
      expect(decodeCapabilityPublicKey(value)).toHaveLength(32);
    }
  });
});
