/** Money as typed into and shown in input fields: major-unit text ↔ minor units. */
import { currencyFractionDigits, currencyMinorFactor, type CurrencyCode } from './currencies';
import { DECIMAL_SEPARATORS, isAsciiDigit, normalizeDigits, THOUSANDS_SEPARATORS } from '../../../foundation/i18n/digits';
import {
  divideRoundHalfEven,
  MAX_DENTAL_MONEY_FRACTION_DIGITS,
  MAX_DENTAL_MONEY_INTEGER_DIGITS,
  toMoneyMinorBigInt,
  type MoneyMinorInput,
} from './minorAmounts';
import { readTypedAmount, type TypedAmount } from './typedAmount';

/** Thousands separators a full integer part can hold (1,234,567). */
const MAX_GROUP_SEPARATORS = Math.floor((MAX_DENTAL_MONEY_INTEGER_DIGITS - 1) / 3);

/** The minor amount of a typed amount; fraction digits beyond the currency's are rounded half to even. */
export function typedAmountToMinor(amount: TypedAmount, currency: CurrencyCode): bigint {
  const scale = 10n ** BigInt(amount.fractionDigits.length);
  const scaled = BigInt(amount.integerDigits || '0') * scale + BigInt(amount.fractionDigits || '0');
  const minor = divideRoundHalfEven(scaled * currencyMinorFactor(currency), scale);
  return amount.negative ? -minor : minor;
}

/**
 * The minor amount of an unsigned typed amount; fraction digits beyond the
 * currency's are rounded half to even. Undefined when the text is not an
 * amount, is signed, or the result is beyond the safe integers.
 */
export function moneyMajorToMinor(text: string, currency: CurrencyCode): number | undefined {
  const amount = readTypedAmount(text);
  if (amount === undefined || amount.negative) return undefined;
  const minor = typedAmountToMinor(amount, currency);
  return minor <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(minor) : undefined;
}

/** "-" for negatives, the whole units, then "." and exactly the currency's fraction digits (1005 ILS → "10.05"). */
export function moneyMinorToMajor(amountMinor: MoneyMinorInput, currency: CurrencyCode): string {
  const minor = toMoneyMinorBigInt(amountMinor);
  const magnitude = minor < 0n ? -minor : minor;
  const factor = currencyMinorFactor(currency);
  const digits = currencyFractionDigits(currency);
  const whole = `${minor < 0n ? '-' : ''}${magnitude / factor}`;
  return digits === 0 ? whole : `${whole}.${String(magnitude % factor).padStart(digits, '0')}`;
}

/**
 * Keeps what a money field may hold as it is typed: ASCII digits, at most
 * seven before the decimal separator and `fractionDigits` after it. Both
 * scripts' decimal separators become "."; thousands separators ("," or "٬")
 * are kept as "," between integer digits, so "12,5" stays visible as typed
 * (and is refused when read) instead of silently becoming 125. Everything
 * else, and every later decimal separator, is dropped.
 */
export function limitDentalMoneyInput(raw: string, fractionDigits: number = MAX_DENTAL_MONEY_FRACTION_DIGITS): string {
  let integer = '';
  let integerDigitCount = 0;
  let fraction = '';
  let inFraction = false;
  for (const character of normalizeDigits(raw)) {
    if (isAsciiDigit(character)) {
      if (inFraction) {
        if (fraction.length < fractionDigits) fraction += character;
      } else if (integerDigitCount < MAX_DENTAL_MONEY_INTEGER_DIGITS) {
        integer += character;
        integerDigitCount += 1;
      }
    } else if (DECIMAL_SEPARATORS.has(character)) {
      inFraction = true;
    } else if (THOUSANDS_SEPARATORS.has(character) && !inFraction && isAsciiDigit(integer.slice(-1))) {
      integer += ',';
    }
  }
  return `${integer}${inFraction ? '.' : ''}${fraction}`;
}

/** The longest text a money field accepts: seven digits with their separators, the decimal separator, the fraction. */
export function moneyInputMaxLength(fractionDigits: number): number {
  return MAX_DENTAL_MONEY_INTEGER_DIGITS + MAX_GROUP_SEPARATORS + 1 + fractionDigits;
}
