/** Amounts for display: always with their currency, in the clinic's locale, digits and calendar. */
import { formattingLocale, type CalendarSetting, type NumberingSystemSetting } from '../../../foundation/i18n/formatting';
import type { Locale } from '../../../foundation/i18n/locale';
import { currencyFractionDigits, type CurrencyCode } from './currencies';
import { moneyMinorToMajor } from './moneyInput';

export interface MoneyFormatOptions {
  locale: Locale;
  currency: CurrencyCode;
  numberingSystem?: NumberingSystemSetting;
  calendar?: CalendarSetting;
}

const INTEGER_TEXT = /^[+-]?\d+$/;

/** The amount as an integer; missing, empty or non-integer amounts count as zero. */
function displayedMinor(amountMinor: number | bigint | string | null | undefined): bigint {
  if (typeof amountMinor === 'bigint') return amountMinor;
  if (typeof amountMinor === 'number') return Number.isSafeInteger(amountMinor) ? BigInt(amountMinor) : 0n;
  if (typeof amountMinor === 'string' && INTEGER_TEXT.test(amountMinor.trim())) return BigInt(amountMinor.trim());
  return 0n;
}

function moneyFormatter(options: MoneyFormatOptions): Intl.NumberFormat {
  const numberingSystem = options.numberingSystem ?? 'latn';
  const digits = currencyFractionDigits(options.currency);
  return new Intl.NumberFormat(formattingLocale(options.locale, numberingSystem, options.calendar ?? 'gregorian'), {
    style: 'currency',
    currency: options.currency,
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
    numberingSystem,
  });
}

/**
 * "₪1,234.50", "JOD 12.500", "‏١٢٫٥٠ ₪": the platform's currency format with
 * exactly the currency's fraction digits. The amount reaches the formatter as
 * exact decimal text, so no floating-point rounding shows in large amounts.
 */
export function formatMoneyMinor(amountMinor: number | bigint | string | null | undefined, options: MoneyFormatOptions): string {
  const major = moneyMinorToMajor(displayedMinor(amountMinor), options.currency);
  return moneyFormatter(options).format(major as Intl.StringNumericLiteral);
}

/** The currency's symbol as the formatter writes it in the locale ("₪", "$", "US$", "د.أ.‏"). */
export function currencySymbol(currency: CurrencyCode, locale: Locale): string {
  const parts = moneyFormatter({ locale, currency }).formatToParts(0);
  return parts.find((part) => part.type === 'currency')?.value ?? currency;
}
