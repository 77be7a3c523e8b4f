import { describe, expect, it } from 'vitest';
import { formatDate, formatNumber, formattingLocale, formattingPreferences } from './formatting';

describe('formattingLocale', () => {
  it.each([
    ['ar', 'arab', 'hijri', 'ar-EG-u-nu-arab-ca-islamic'],
    ['en', 'latn', 'gregorian', 'en-US-u-nu-latn-ca-gregory'],
    ['ar', 'latn', 'gregorian', 'ar-EG-u-nu-latn-ca-gregory'],
    ['en', 'arab', 'hijri', 'en-US-u-nu-arab-ca-islamic'],
  ] as const)('%s / %s / %s → %s', (locale, numbering, calendar, tag) => {
    expect(formattingLocale(locale, numbering, calendar)).toBe(tag);
  });

  it('defaults to Latin digits and the Gregorian calendar', () => {
    expect(formattingLocale('en')).toBe('en-US-u-nu-latn-ca-gregory');
    expect(formattingPreferences('en', {})).toEqual({ locale: 'en', numberingSystem: 'latn', calendar: 'gregorian' });
    expect(formattingPreferences('ar', { 'locale.numberingSystem': 'arab', 'locale.calendar': 'hijri' })).toEqual({
      locale: 'ar',
      numberingSystem: 'arab',
      calendar: 'hijri',
    });
  });
});

describe('formatNumber', () => {
  it.each([
    ['en', 1234567, '1,234,567'],
    ['ar', 1234567, '١٬٢٣٤٬٥٦٧'],
  ] as const)('%s %i', (locale, value, expected) => {
    expect(formatNumber(value, locale)).toBe(expected);
  });
});

describe('formatDate', () => {
  const instant = '2026-03-15T12:00:00Z';
  it('uses the medium style with the chosen digits and calendar', () => {
    expect(formatDate(instant, { locale: 'en', timeZone: 'UTC' })).toBe('Mar 15, 2026');
    const arabicHijri = formatDate(instant, { locale: 'ar', numberingSystem: 'arab', calendar: 'hijri', timeZone: 'UTC' });
    expect(arabicHijri).toMatch(/[٠-٩]/);
    expect(arabicHijri).toMatch(/١٤٤٧/);
    expect(formatDate(instant, { locale: 'ar', numberingSystem: 'latn', timeZone: 'UTC' })).toMatch(/2026/);
  });
});
