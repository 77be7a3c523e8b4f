/** The clinic's display currency and exchange rates, read from the tenant configuration. */
import { z } from 'zod';
import { isCurrencyCode, type CurrencyCode } from './currencies';

/** Rates are ILS per one major unit of the other currency; ILS itself is exactly 1. */
export const EXCHANGE_RATE_BASE_CURRENCY = 'ILS' satisfies CurrencyCode;
export const EXCHANGE_RATE_MAX_FRACTION_DIGITS = 6;
/** A rate as an integer count of millionths. */
export const EXCHANGE_RATE_SCALE = 1_000_000n;

export const DISPLAY_CURRENCY_KEY = 'currency.default';
export const EXCHANGE_RATES_KEY = 'currency.exchangeRates';
export const DEFAULT_DISPLAY_CURRENCY: CurrencyCode = 'ILS';

const EXCHANGE_RATE_PATTERN = /^(?:0|[1-9]\d{0,8})(?:\.\d{1,6})?$/;

/** The rate as integer millionths (integer part × 10⁶ + the fraction padded to six digits); undefined when malformed. */
export function parseExchangeRateScaled(rate: string): bigint | undefined {
  if (!EXCHANGE_RATE_PATTERN.test(rate)) return undefined;
  const [integer = '0', fraction = ''] = rate.split('.');
  return BigInt(integer) * EXCHANGE_RATE_SCALE + BigInt(fraction.padEnd(EXCHANGE_RATE_MAX_FRACTION_DIGITS, '0'));
}

export const ExchangeRateDecimalSchema = z
  .string()
  .regex(EXCHANGE_RATE_PATTERN, { error: 'Exchange rate must be a plain decimal with up to 6 fractional digits', abort: true })
  .refine((rate) => (parseExchangeRateScaled(rate) ?? 0n) > 0n, 'Exchange rate must be greater than zero');

/** Exactly the two non-base currencies; any other member is refused. */
export const ExchangeRatesSchema = z.strictObject({ USD: ExchangeRateDecimalSchema, JOD: ExchangeRateDecimalSchema });
export type ExchangeRates = z.infer<typeof ExchangeRatesSchema>;

export const DEFAULT_CURRENCY_EXCHANGE_RATES: Readonly<ExchangeRates> = Object.freeze({ USD: '3.5', JOD: '5' });

export interface ClinicMoneyContext {
  displayCurrency: CurrencyCode;
  exchangeRates: ExchangeRates;
}

export function resolveDisplayCurrency(value: unknown): CurrencyCode {
  return isCurrencyCode(value) ? value : DEFAULT_DISPLAY_CURRENCY;
}

/** The configured table when valid as a whole, else a fresh copy of the defaults. */
export function resolveExchangeRates(value: unknown): ExchangeRates {
  const parsed = ExchangeRatesSchema.safeParse(value);
  return parsed.success ? parsed.data : { ...DEFAULT_CURRENCY_EXCHANGE_RATES };
}

export function resolveClinicMoneyContext(
  configuration: Readonly<Record<string, unknown>> | null | undefined,
): ClinicMoneyContext {
  return {
    displayCurrency: resolveDisplayCurrency(configuration?.[DISPLAY_CURRENCY_KEY]),
    exchangeRates: resolveExchangeRates(configuration?.[EXCHANGE_RATES_KEY]),
  };
}

/** Millionths of ILS per major unit; a missing, malformed or non-positive rate is refused. */
export function scaledRateOf(currency: CurrencyCode, rates: Readonly<Partial<Record<string, unknown>>>): bigint {
  if (currency === EXCHANGE_RATE_BASE_CURRENCY) return EXCHANGE_RATE_SCALE;
  const rate = rates[currency];
  const scaled = typeof rate === 'string' ? parseExchangeRateScaled(rate) : undefined;
  if (scaled === undefined || scaled <= 0n) throw new Error(`Invalid exchange rate for ${currency}`);
  return scaled;
}
