import { describe, expect, it } from 'vitest';
import {
  DEFAULT_CURRENCY_EXCHANGE_RATES,
  ExchangeRateDecimalSchema,
  parseExchangeRateScaled,
  resolveClinicMoneyContext,
  resolveDisplayCurrency,
  resolveExchangeRates,
} from './exchangeRates';

describe('exchange-rate decimals', () => {
  it.each([
    ['3.5', 3_500_000n],
    ['5', 5_000_000n],
    ['0.000001', 1n],
    ['999999999.999999', 999_999_999_999_999n],
    ['1.25', 1_250_000n],
  ])('accepts %j as %s millionths', (rate, scaled) => {
    expect(ExchangeRateDecimalSchema.safeParse(rate).success).toBe(true);
    expect(parseExchangeRateScaled(rate)).toBe(scaled);
  });

  it.each([
    ['0', 'Exchange rate must be greater than zero'],
    ['0.000000', 'Exchange rate must be greater than zero'],
    ['01', 'Exchange rate must be a plain decimal with up to 6 fractional digits'],
    ['1e3', 'Exchange rate must be a plain decimal with up to 6 fractional digits'],
    ['-2', 'Exchange rate must be a plain decimal with up to 6 fractional digits'],
    ['1.1234567', 'Exchange rate must be a plain decimal with up to 6 fractional digits'],
    ['1000000000', 'Exchange rate must be a plain decimal with up to 6 fractional digits'],
    ['3.', 'Exchange rate must be a plain decimal with up to 6 fractional digits'],
    [' 3.5', 'Exchange rate must be a plain decimal with up to 6 fractional digits'],
  ])('refuses %j: %s', (rate, message) => {
    const result = ExchangeRateDecimalSchema.safeParse(rate);
    expect(result.error?.issues.map((issue) => issue.message)).toEqual([message]);
  });

  it('yields no scaled value for a malformed rate', () => {
    expect(parseExchangeRateScaled('1e3')).toBeUndefined();
  });
});

describe('the clinic money context', () => {
  it('reads both configuration keys', () => {
    expect(
      resolveClinicMoneyContext({ 'currency.default': 'JOD', 'currency.exchangeRates': { USD: '3.72', JOD: '5.25' } }),
    ).toEqual({ displayCurrency: 'JOD', exchangeRates: { USD: '3.72', JOD: '5.25' } });
  });

  it.each([null, 'EUR', 'usd', 3])('shows ILS for the display currency %j', (value) => {
    expect(resolveDisplayCurrency(value)).toBe('ILS');
  });

  it.each([
    ['missing', undefined],
    ['a member too many', { USD: '3.5', JOD: '5', EUR: '4' }],
    ['a member missing', { USD: '3.5' }],
    ['a zero rate', { USD: '0', JOD: '5' }],
    ['a number for a rate', { USD: 3.5, JOD: '5' }],
    ['not an object', '3.5'],
  ])('falls back to the default rates when the table is %s', (_case, value) => {
    const rates = resolveExchangeRates(value);
    expect(rates).toEqual({ USD: '3.5', JOD: '5' });
    expect(rates).not.toBe(DEFAULT_CURRENCY_EXCHANGE_RATES);
  });

  it('falls back for each key on its own', () => {
    expect(resolveClinicMoneyContext({ 'currency.default': 'USD', 'currency.exchangeRates': { USD: 'x' } })).toEqual({
      displayCurrency: 'USD',
      exchangeRates: { USD: '3.5', JOD: '5' },
    });
    expect(resolveClinicMoneyContext(null)).toEqual({ displayCurrency: 'ILS', exchangeRates: { USD: '3.5', JOD: '5' } });
  });
});
