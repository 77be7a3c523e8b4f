import { beforeAll, describe, expect, it } from 'vitest';
import { loadCatalogue } from './catalogues';
import type { MessageKey } from './messageKeys';
import { interpolate, translate } from './translate';

beforeAll(async () => {
  await Promise.all([loadCatalogue('ar'), loadCatalogue('en')]);
});

describe('interpolate', () => {
  it.each([
    ['{count} waiting to sync', { count: 3 }, '3 waiting to sync'],
    ['{count} waiting to sync', undefined, '{count} waiting to sync'],
    ['{count} waiting to sync', { other: 1 }, '{count} waiting to sync'],
    ['{a} and {a} and {b}', { a: 'x', b: 0 }, 'x and x and 0'],
    ['{toString}', {}, '{toString}'],
  ])('%s with %j', (text, vars, expected) => {
    expect(interpolate(text, vars)).toBe(expected);
  });
});

describe('translate', () => {
  it.each([
    ['en', 'shell.pendingSync', { count: 3 }, '3 waiting to sync'],
    ['ar', 'shell.pendingSync', { count: 3 }, '3 بانتظار المزامنة'],
    ['en', 'errors.reference.code', { code: 'CONFLICT' }, 'Error code: CONFLICT'],
    ['en', 'nav.patients', undefined, 'Patients'],
  ] as const)('%s %s', (locale, key, vars, expected) => {
    expect(translate(key, { locale, vars })).toBe(expected);
  });

  it('fails on a missing key in strict mode, the default', () => {
    const key = 'no.such.key' as MessageKey;
    expect(() => translate(key, { locale: 'en' })).toThrow('Missing translation key "no.such.key" for locale "en"');
    expect(() => translate(key, { locale: 'ar', strictMissingKeys: true })).toThrow(/for locale "ar"$/);
  });

  it('returns the bracketed key for a missing key when not strict', () => {
    expect(translate('no.such.key' as MessageKey, { locale: 'en', strictMissingKeys: false })).toBe('⟦no.such.key⟧');
  });

  it('applies terminology to the text but not to the values', () => {
    expect(
      translate('nav.parties', { locale: 'en', terminology: { party: 'Patient' } }),
    ).toBe('Patients');
    expect(
      translate('pos.ruleBlocked', { locale: 'en', vars: { reason: 'Party limit' }, terminology: { party: 'Patient' } }),
    ).toBe('Cannot finalize: Party limit');
  });
});
