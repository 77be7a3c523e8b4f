/** The clinic's currencies, their minor units, and the currency a record was kept in. */
import { z } from 'zod';

export const CURRENCY_CODES = ['ILS', 'JOD', 'USD'] as const;
export type CurrencyCode = (typeof CURRENCY_CODES)[number];

export const CurrencyCodeSchema = z.enum(CURRENCY_CODES);
/** The same codes, as clinic records carry them. */
export const DentalCurrencyCodeSchema = CurrencyCodeSchema;

/** Digits of the minor unit: agorot, fils, cents. */
export const CURRENCY_FRACTION_DIGITS: Readonly<Record<CurrencyCode, number>> = { ILS: 2, JOD: 3, USD: 2 };

/** Records kept before currencies were recorded carry none; they were shekels. */
export const LEGACY_NULL_MONEY_CURRENCY: CurrencyCode = 'ILS';

/** Catalogue keys of the currencies' names. */
export const CURRENCY_NAME_KEYS = {
  ILS: 'dental.money.currency.ILS',
  JOD: 'dental.money.currency.JOD',
  USD: 'dental.money.currency.USD',
} as const satisfies Record<CurrencyCode, string>;

export function isCurrencyCode(value: unknown): value is CurrencyCode {
  return typeof value === 'string' && (CURRENCY_CODES as readonly string[]).includes(value);
}

export function currencyFractionDigits(currency: CurrencyCode): number {
  return CURRENCY_FRACTION_DIGITS[currency];
}

/** 10 to the power of the currency's fraction digits: 100, 1000 or 100. */
export function currencyMinorFactor(currency: CurrencyCode): bigint {
  return 10n ** BigInt(CURRENCY_FRACTION_DIGITS[currency]);
}

/** The currency of a stored record: none or empty is the legacy currency; anything unknown is refused. */
export function normalizeMoneyCurrency(stored: unknown): CurrencyCode {
  if (stored === null || stored === undefined || stored === '') return LEGACY_NULL_MONEY_CURRENCY;
  if (isCurrencyCode(stored)) return stored;
  throw new Error(`Unsupported money currency: ${String(stored)}`);
}
