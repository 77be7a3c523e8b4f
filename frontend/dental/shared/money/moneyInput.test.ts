import { describe, expect, it } from 'vitest';
import type { CurrencyCode } from './currencies';
import { normalizeDigits } from '../../../foundation/i18n/digits';
import { limitDentalMoneyInput, moneyInputMaxLength, moneyMajorToMinor, moneyMinorToMajor } from './moneyInput';
import { checkMoneyInput } from './moneyValidation';

describe('normalizeDigits', () => {
  it('turns both Arabic-Indic digit sets into ASCII and keeps everything else', () => {
    expect(normalizeDigits('٠١٢٣٤٥٦٧٨٩ ۰۱۲۳۴۵۶۷۸۹ ٫٬ a9')).toBe('0123456789 0123456789 ٫٬ a9');
  });
});

describe('moneyMajorToMinor', () => {
  it.each<[string, CurrencyCode, number | undefined]>([
    ['12.5', 'ILS', 1250],
    ['1.2345', 'ILS', 123], // 123.45 → 123
    ['1.235', 'ILS', 124], // 123.5 → the even 124
    ['1.225', 'ILS', 122], // 122.5 → the even 122
    ['00012', 'ILS', 1200],
    ['.5', 'ILS', 50],
    ['7.', 'ILS', 700],
    ['  3.25 ', 'USD', 325],
    ['0.0005', 'JOD', 0], // 0.5 fils → 0
    ['0.0015', 'JOD', 2], // 1.5 fils → 2
    ['12.5', 'JOD', 12500],
    // thousands separators, Latin
    ['1,234.56', 'ILS', 123456],
    ['1,234,567', 'USD', 123456700],
    // Arabic-Indic digits with the Arabic decimal and thousands separators
    ['١٢٫٥', 'ILS', 1250],
    ['١٬٢٣٤٫٥٠', 'ILS', 123450],
    ['٠٫٠٠٥', 'JOD', 5],
    ['۱۲٫۵', 'USD', 1250],
    ['١٢.٥', 'ILS', 1250],
    ['١٢٥', 'ILS', 12500],
    // not amounts
    ['', 'ILS', undefined],
    ['.', 'ILS', undefined],
    ['٫', 'ILS', undefined],
    ['12,5', 'ILS', undefined], // "," groups thousands: a group of one digit is a typing mistake, not 12.5 or 125
    ['1,23', 'ILS', undefined],
    ['1234,567', 'ILS', undefined],
    [',123', 'ILS', undefined],
    ['1,234.5,6', 'ILS', undefined],
    ['1.2.3', 'ILS', undefined],
    ['١٢٫٥٫', 'ILS', undefined],
    ['-5', 'ILS', undefined],
    ['1e3', 'ILS', undefined],
    ['12 ₪', 'ILS', undefined],
    ['9007199254740992', 'ILS', undefined], // beyond the safe integers once in minor units
  ])('%j in %s → %s', (text, currency, expected) => {
    expect(moneyMajorToMinor(text, currency)).toBe(expected);
  });
});

describe('moneyMinorToMajor', () => {
  it.each<[number | bigint | string, CurrencyCode, string]>([
    [1005, 'ILS', '10.05'],
    [5, 'JOD', '0.005'],
    [0, 'USD', '0.00'],
    [-1005, 'ILS', '-10.05'],
    [-5, 'JOD', '-0.005'],
    [999_999_999, 'JOD', '999999.999'],
    [90071992547409931n, 'USD', '900719925474099.31'],
  ])('%s %s → %j', (minor, currency, expected) => {
    expect(moneyMinorToMajor(minor, currency)).toBe(expected);
  });

  it.each<[number, CurrencyCode]>([
    [123456, 'ILS'],
    [999_999_999, 'JOD'],
    [7, 'USD'],
  ])('reads back %s %s', (minor, currency) => {
    expect(moneyMajorToMinor(moneyMinorToMajor(minor, currency), currency)).toBe(minor);
  });
});

describe('limitDentalMoneyInput', () => {
  it.each<[string, number | undefined, string]>([
    ['12345678.999', undefined, '1234567.99'],
    ['12345678.9999', 3, '1234567.999'],
    ['١٢٣٫٤٥', undefined, '123.45'], // the Arabic decimal separator stays a decimal separator
    ['١٬٢٣٤٫٥', undefined, '1,234.5'],
    ['1,234.56', undefined, '1,234.56'],
    ['12,5', undefined, '12,5'], // kept as typed, so reading it refuses it visibly
    ['1.2.3', undefined, '1.23'],
    ['1.2,3', undefined, '1.23'], // no thousands separators after the decimal one
    [',12', undefined, '12'],
    ['1,,2', undefined, '1,2'],
    ['12a-3 ₪', undefined, '123'],
    ['.', undefined, '.'],
    ['', undefined, ''],
    ['5.123', 0, '5.'],
  ])('%j (fraction digits %s) → %j', (raw, fractionDigits, expected) => {
    expect(limitDentalMoneyInput(raw, fractionDigits)).toBe(expected);
  });

  it('leaves room for the longest field text', () => {
    const longest = limitDentalMoneyInput('1,234,567.999', 3);
    expect(longest).toBe('1,234,567.999');
    expect(moneyInputMaxLength(3)).toBe(longest.length);
  });
});

describe('checkMoneyInput', () => {
  it.each<[string, CurrencyCode, boolean, number]>([
    ['9999999.99', 'ILS', false, 999_999_999],
    ['9,999,999.99', 'USD', false, 999_999_999],
    ['999999.999', 'JOD', false, 999_999_999],
    ['٩٬٩٩٩٬٩٩٩٫٩٩', 'ILS', false, 999_999_999],
    ['0', 'ILS', false, 0],
    ['-0', 'ILS', false, 0],
    ['12.5', 'JOD', false, 12_500],
    ['-12.5', 'USD', true, -1250],
    ['−١٢٫٥', 'ILS', true, -1250],
    ['-9999999.99', 'ILS', true, -999_999_999],
  ])('accepts %j in %s (negative allowed: %s) as %s', (text, currency, allowNegative, amountMinor) => {
    expect(checkMoneyInput(text, currency, { allowNegative })).toEqual({ ok: true, amountMinor });
  });

  it.each<[string, CurrencyCode, boolean, string, string, Record<string, string | number>]>([
    ['', 'ILS', false, 'MONEY_NOT_A_NUMBER', 'dental.money.invalid.notANumber', {}],
    ['abc', 'ILS', false, 'MONEY_NOT_A_NUMBER', 'dental.money.invalid.notANumber', {}],
    ['12,5', 'ILS', false, 'MONEY_NOT_A_NUMBER', 'dental.money.invalid.notANumber', {}],
    ['1.005', 'ILS', false, 'MONEY_TOO_MANY_DECIMALS', 'dental.money.invalid.tooManyDecimals', { currency: 'ILS', digits: 2 }],
    ['١٫٠٠٠٥', 'JOD', false, 'MONEY_TOO_MANY_DECIMALS', 'dental.money.invalid.tooManyDecimals', { currency: 'JOD', digits: 3 }],
    ['-1', 'ILS', false, 'MONEY_NEGATIVE', 'dental.money.invalid.negative', {}],
    ['10000000', 'ILS', false, 'MONEY_TOO_LARGE', 'dental.money.invalid.tooLarge', { currency: 'ILS', max: '9999999.99' }],
    ['10000000.00', 'USD', false, 'MONEY_TOO_LARGE', 'dental.money.invalid.tooLarge', { currency: 'USD', max: '9999999.99' }],
    // seven integer digits fit a JOD field, yet 1,000,000.000 JOD is 10⁹ fils: over the one ceiling
    ['1000000', 'JOD', false, 'MONEY_TOO_LARGE', 'dental.money.invalid.tooLarge', { currency: 'JOD', max: '999999.999' }],
    ['-10000000', 'ILS', true, 'MONEY_TOO_LARGE', 'dental.money.invalid.tooLarge', { currency: 'ILS', max: '9999999.99' }],
  ])('refuses %j in %s (negative allowed: %s) with %s', (text, currency, allowNegative, code, messageKey, vars) => {
    expect(checkMoneyInput(text, currency, { allowNegative })).toEqual({ ok: false, code, messageKey, vars });
  });
});
