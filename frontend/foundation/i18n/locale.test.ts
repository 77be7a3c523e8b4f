// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { currentBootLocale, localeOfConfiguration, readStoredLocale, storeLocale } from './locale';

afterEach(() => {
  window.localStorage.clear();
  document.documentElement.lang = '';
  vi.restoreAllMocks();
});

describe('currentBootLocale', () => {
  it.each([
    ['ar', 'ar'],
    ['en', 'en'],
    ['', 'en'],
    ['ar-EG', 'en'],
  ])('document language %j → %s', (lang, expected) => {
    document.documentElement.lang = lang;
    expect(currentBootLocale()).toBe(expected);
  });
});

describe('localeOfConfiguration', () => {
  it.each([
    [{ 'locale.code': 'ar', 'locale.direction': 'ltr' }, 'en', 'en', 'ar'],
    [{ 'locale.code': 'en' }, 'ar', 'ar', 'en'],
    [{ 'locale.code': 'fr' }, 'ar', 'en', 'ar'],
    [{}, undefined, 'ar', 'ar'],
    [null, undefined, 'en', 'en'],
  ] as const)('%j with stored %s and document %s → %s', (configuration, stored, documentLang, expected) => {
    if (stored) storeLocale(stored);
    document.documentElement.lang = documentLang;
    expect(localeOfConfiguration(configuration)).toBe(expected);
  });

  it('ignores storage failures', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(() => storeLocale('ar')).not.toThrow();
    expect(readStoredLocale()).toBeUndefined();
  });
});
