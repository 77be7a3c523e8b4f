/** What a clinic screen needs of money: the display currency, the rates, conversion and display. */
import type { Locale } from '../../../foundation/i18n/locale';
import { normalizeMoneyCurrency, type CurrencyCode } from './currencies';
import { convertMoneyMinor } from './conversion';
import type { ClinicMoneyContext, ExchangeRates } from './exchangeRates';
import type { MoneyMinorInput } from './minorAmounts';
import { formatMoneyMinor } from './moneyFormat';

export interface ClinicMoney {
  currency: CurrencyCode;
  rates: ExchangeRates;
  /** The amount, kept in `currency` (legacy empty currencies are ILS), in the display currency. */
  convert(amountMinor: MoneyMinorInput, currency: string | null | undefined): bigint;
  /** The amount in its own currency, or in the display currency when none is given; missing amounts show as zero. */
  format(amountMinor: MoneyMinorInput | null | undefined, currency?: string | null): string;
}

/** Clinic screens show Latin digits and the Gregorian calendar: only the UI language varies. */
export function createClinicMoney(context: ClinicMoneyContext, locale: Locale): ClinicMoney {
  const { displayCurrency, exchangeRates } = context;
  return {
    currency: displayCurrency,
    rates: exchangeRates,
    convert: (amountMinor, currency) =>
      convertMoneyMinor(amountMinor, normalizeMoneyCurrency(currency), displayCurrency, exchangeRates),
    format: (amountMinor, currency) =>
      formatMoneyMinor(amountMinor, {
        locale,
        currency: currency === undefined ? displayCurrency : normalizeMoneyCurrency(currency),
      }),
  };
}
