import { describe, expect, it } from 'vitest';
import type { CalendarSetting, NumberingSystemSetting } from '../../../foundation/i18n/formatting';
import type { Locale } from '../../../foundation/i18n/locale';
import arCatalogue from '../../../messages/ar.json';
import enCatalogue from '../../../messages/en.json';
import { CURRENCY_CODES, CURRENCY_NAME_KEYS, type CurrencyCode } from './currencies';
import { currencySymbol, formatMoneyMinor } from './moneyFormat';
import { MONEY_INPUT_ERRORS } from './moneyValidation';

// Arabic number formats carry direction marks; tests spell them out.
const RLM = '\u200F';
const LRM = '\u200E';
const ALM = '\u061C';
const NBSP = '\u00A0';

describe('formatMoneyMinor', () => {
  it.each<[number | bigint | string | null | undefined, CurrencyCode, Locale, NumberingSystemSetting?, CalendarSetting?, string?]>([
    [123450, 'ILS', 'en', undefined, undefined, '₪1,234.50'],
    [123450, 'USD', 'en', undefined, undefined, '$1,234.50'],
    [12500, 'JOD', 'en', undefined, undefined, `JOD${NBSP}12.500`],
    [5, 'JOD', 'en', undefined, undefined, `JOD${NBSP}0.005`],
    [-123456751, 'ILS', 'en', undefined, undefined, '-₪1,234,567.51'],
    [null, 'USD', 'en', undefined, undefined, '$0.00'],
    ['', 'ILS', 'en', undefined, undefined, '₪0.00'],
    ['12.5', 'ILS', 'en', undefined, undefined, '₪0.00'],
    ['1005', 'ILS', 'en', undefined, undefined, '₪10.05'],
    [9007199254740993n, 'ILS', 'en', undefined, undefined, '₪90,071,992,547,409.93'], // exact beyond floating point
    [123450, 'ILS', 'ar', undefined, undefined, `${RLM}1,234.50${NBSP}₪`],
    [12500, 'JOD', 'ar', undefined, undefined, `${RLM}12.500${NBSP}د.أ.${RLM}`],
    [1250, 'USD', 'ar', undefined, undefined, `${RLM}12.50${NBSP}US$`],
    [123450, 'ILS', 'ar', 'arab', 'hijri', `${RLM}١٬٢٣٤٫٥٠${NBSP}₪`],
    [12500, 'JOD', 'ar', 'arab', 'gregorian', `${RLM}١٢٫٥٠٠${NBSP}د.أ.${RLM}`],
    [-1250, 'USD', 'ar', 'arab', undefined, `${ALM}-${RLM}١٢٫٥٠${NBSP}US$`],
    [-1250, 'USD', 'ar', 'latn', undefined, `${RLM}${LRM}-12.50${NBSP}US$`],
    [1250, 'USD', 'en', 'arab', undefined, `١٢٫٥٠${NBSP}$`],
  ])('%s %s in %s (%s, %s) → %j', (amount, currency, locale, numberingSystem, calendar, expected) => {
    expect(formatMoneyMinor(amount, { currency, locale, numberingSystem, calendar })).toBe(expected);
  });

  it('always shows the currency', () => {
    for (const currency of CURRENCY_CODES) {
      for (const locale of ['ar', 'en'] as const) {
        const symbol = currencySymbol(currency, locale);
        expect(symbol).not.toBe('');
        expect(formatMoneyMinor(0, { currency, locale })).toContain(symbol);
      }
    }
  });

  it.each<[CurrencyCode, Locale, string]>([
    ['ILS', 'en', '₪'],
    ['USD', 'en', '$'],
    ['USD', 'ar', 'US$'],
    ['JOD', 'ar', 'د.أ.'],
  ])('the %s symbol in %s is %j', (currency, locale, symbol) => {
    expect(currencySymbol(currency, locale)).toBe(symbol);
  });
});

describe('money texts', () => {
  it.each([
    ['en', enCatalogue],
    ['ar', arCatalogue],
  ] as const)('the %s catalogue names every currency and every input error', (_locale, catalogue) => {
    const keys = [...Object.values(CURRENCY_NAME_KEYS), ...Object.values(MONEY_INPUT_ERRORS)];
    for (const key of keys) expect(catalogue[key]).toMatch(/\S/);
    expect(catalogue['dental.money.invalid.tooLarge']).toContain('{max}');
    expect(catalogue['dental.money.invalid.tooManyDecimals']).toContain('{digits}');
  });
});
