import { describe, expect, it } from 'vitest';
import { normalizeMoneyCurrency, type CurrencyCode } from './currencies';
import { convertMoneyMinor, groupMoneyByCurrency, sumConvertedMoney, sumConvertedMoneyOrTargetOnly, type MoneyEntry } from './conversion';
import { DEFAULT_CURRENCY_EXCHANGE_RATES, type ExchangeRates } from './exchangeRates';
import { divideRoundHalfEven, moneyMinorToSafeNumber, toMoneyMinorBigInt } from './minorAmounts';

const RATES: ExchangeRates = { ...DEFAULT_CURRENCY_EXCHANGE_RATES }; // USD 3.5, JOD 5

describe('divideRoundHalfEven', () => {
  it.each([
    [1n, 2n, 0n], // 0.5
    [3n, 2n, 2n], // 1.5
    [5n, 2n, 2n], // 2.5
    [7n, 2n, 4n], // 3.5
    [-5n, 2n, -2n], // −2.5
    [-7n, 2n, -4n], // −3.5
    [-1n, 2n, 0n], // −0.5
    [10n, 4n, 2n], // 2.5
    [11n, 4n, 3n], // 2.75
    [9n, 4n, 2n], // 2.25
    [-11n, 4n, -3n],
    [6n, 3n, 2n], // exact
    [0n, 7n, 0n],
    [10n ** 30n + 5n, 10n, 10n ** 29n], // …0.5 on an even quotient, beyond any float
    [10n ** 30n + 15n, 10n, 10n ** 29n + 2n],
  ])('%s / %s → %s', (numerator, denominator, expected) => {
    expect(divideRoundHalfEven(numerator, denominator)).toBe(expected);
  });

  it.each([0n, -3n])('refuses the denominator %s', (denominator) => {
    expect(() => divideRoundHalfEven(1n, denominator)).toThrow('Denominator must be positive');
  });
});

describe('minor amounts', () => {
  it.each([
    [42, 42n],
    [-42, -42n],
    ['  -1005 ', -1005n],
    ['90071992547409931', 90071992547409931n],
    [7n, 7n],
  ])('reads %s', (value, expected) => {
    expect(toMoneyMinorBigInt(value)).toBe(expected);
  });

  it.each([1.5, Number.MAX_SAFE_INTEGER + 1, Number.NaN])('refuses the number %s', (value) => {
    expect(() => toMoneyMinorBigInt(value)).toThrow(`Money minor amount must be a safe integer: ${value}`);
  });

  it.each(['12.5', '1e3', ''])('refuses the text %j', (value) => {
    expect(() => toMoneyMinorBigInt(value)).toThrow('Money minor amount must be a safe integer');
  });

  it('turns big integers back into numbers only inside the safe range', () => {
    expect(moneyMinorToSafeNumber(-9007199254740991n)).toBe(-9007199254740991);
    expect(() => moneyMinorToSafeNumber(9007199254740992n)).toThrow(
      'Money minor amount exceeds safe integer range: 9007199254740992',
    );
  });

  it.each([
    [null, 'ILS'],
    [undefined, 'ILS'],
    ['', 'ILS'],
    ['JOD', 'JOD'],
  ])('stored currency %j counts as %s', (stored, expected) => {
    expect(normalizeMoneyCurrency(stored)).toBe(expected);
  });

  it.each(['EUR', 'usd', 5])('refuses the stored currency %j', (stored) => {
    expect(() => normalizeMoneyCurrency(stored)).toThrow(`Unsupported money currency: ${stored}`);
  });
});

describe('convertMoneyMinor', () => {
  it.each<[number | string, CurrencyCode, CurrencyCode, bigint]>([
    [1000, 'USD', 'JOD', 7000n], // 10.00 USD at 3.5 → 35 ILS → 7.000 JOD
    [7000, 'JOD', 'USD', 1000n],
    [1000, 'USD', 'ILS', 3500n],
    [3500, 'ILS', 'USD', 1000n],
    [1, 'USD', 'ILS', 4n], // 3.5 agorot → 4
    [3, 'USD', 'ILS', 10n], // 10.5 → 10
    [-1, 'USD', 'ILS', -4n],
    [-3, 'USD', 'ILS', -10n],
    [1, 'JOD', 'ILS', 0n], // 0.5 agora → 0
    [3, 'JOD', 'ILS', 2n], // 1.5 → 2
    [5, 'JOD', 'ILS', 2n], // 2.5 → 2
    [1, 'ILS', 'USD', 0n], // 0.2857… cents
    ['123456789', 'ILS', 'ILS', 123456789n],
    [0, 'JOD', 'USD', 0n],
  ])('%s %s → %s: %s', (amount, from, to, expected) => {
    expect(convertMoneyMinor(amount, from, to, RATES)).toBe(expected);
  });

  it('uses six-digit rates exactly', () => {
    // 1.000 JOD at 1.414214 ILS → 141.4214 agorot → 141; 1.000 JOD into USD at 0.000001 ILS
    expect(convertMoneyMinor(1000, 'JOD', 'ILS', { USD: '0.000001', JOD: '1.414214' })).toBe(141n);
    expect(convertMoneyMinor(1000, 'JOD', 'USD', { USD: '0.000001', JOD: '1.414214' })).toBe(141421400n);
  });

  it.each([
    ['a missing rate', { USD: '3.5' }],
    ['a zero rate', { USD: '3.5', JOD: '0' }],
    ['a malformed rate', { USD: '3.5', JOD: '1e3' }],
  ])('refuses %s', (_case, rates) => {
    expect(() => convertMoneyMinor(100, 'JOD', 'ILS', rates as ExchangeRates)).toThrow('Invalid exchange rate for JOD');
  });

  it('needs no rate for amounts that stay in their currency or are zero', () => {
    const broken = { USD: 'x', JOD: 'y' } as unknown as ExchangeRates;
    expect(convertMoneyMinor(250, 'USD', 'USD', broken)).toBe(250n);
    expect(convertMoneyMinor(0, 'USD', 'JOD', broken)).toBe(0n);
  });
});

describe('sums over several currencies', () => {
  const entries = (...pairs: [string | null, number][]): MoneyEntry[] =>
    pairs.map(([currency, amountMinor]) => ({ currency, amountMinor }));

  it('groups by normalised currency and sums exactly', () => {
    const groups = groupMoneyByCurrency(entries(['USD', 5], [null, 100], ['ILS', 250], ['', -50], ['USD', '7' as unknown as number]));
    expect([...groups]).toEqual([
      ['USD', 12n],
      ['ILS', 300n],
    ]);
  });

  it.each([
    // one conversion per currency: 3 cents → 10.5 agorot → 10, where 3 × (1 cent → 4) would be 12
    ['three single cents into ILS', entries(['USD', 1], ['USD', 1], ['USD', 1]), 'ILS', 10n, 12n, true],
    // ten agorot → 2.857 cents → 3, where each agora alone converts to 0
    ['ten single agorot into USD', entries(...Array.from({ length: 10 }, (): [string, number] => ['ILS', 1])), 'USD', 3n, 0n, true],
    ['three fils into ILS', entries(['JOD', 1], ['JOD', 1], ['JOD', 1]), 'ILS', 2n, 0n, true],
    ['mixed currencies', entries(['USD', 1000], [null, 500], ['JOD', 1000], ['ILS', -200]), 'ILS', 4300n, 4300n, true],
    ['only the target currency', entries(['ILS', 100], [null, 5]), 'ILS', 105n, 105n, false],
    ['amounts that cancel out', entries(['USD', 1000], ['USD', -1000]), 'ILS', 0n, 0n, false],
    ['nothing', entries(), 'JOD', 0n, 0n, false],
  ] as const)('%s', (_case, list, target, grouped, perEntry, converted) => {
    expect(sumConvertedMoney(list, target, RATES)).toEqual({ amountMinor: grouped, currency: target, converted });
    const entryByEntry = list.reduce(
      (sum, entry) => sum + convertMoneyMinor(entry.amountMinor, normalizeMoneyCurrency(entry.currency), target, RATES),
      0n,
    );
    expect(entryByEntry).toBe(perEntry);
  });

  it('does not convert, and so needs no rate for, a currency that sums to zero', () => {
    const rates = { USD: '3.5', JOD: 'bad' } as unknown as ExchangeRates;
    expect(sumConvertedMoney(entries(['JOD', 5], ['JOD', -5], ['ILS', 9]), 'ILS', rates)).toEqual({
      amountMinor: 9n,
      currency: 'ILS',
      converted: false,
    });
  });

  it.each([
    ['an invalid rate', entries(['JOD', 5], ['ILS', 9], [null, 1]), { USD: '3.5', JOD: 'bad' }],
    ['an unknown currency', entries(['EUR', 5], ['ILS', 9], [null, 1]), RATES],
  ])('falls back to the target currency’s own amounts on %s', (_case, list, rates) => {
    expect(() => sumConvertedMoney(list, 'ILS', rates as ExchangeRates)).toThrow();
    expect(sumConvertedMoneyOrTargetOnly(list, 'ILS', rates as ExchangeRates)).toEqual({
      amountMinor: 10n,
      currency: 'ILS',
      converted: false,
    });
  });
});
