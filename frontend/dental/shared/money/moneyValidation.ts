/** Checking a typed amount before it is saved, with an error the form can show. */
import { currencyFractionDigits, type CurrencyCode } from './currencies';
import { MAX_DENTAL_MONEY_MINOR } from './minorAmounts';
import { moneyMinorToMajor, typedAmountToMinor } from './moneyInput';
import { readTypedAmount } from './typedAmount';

export const MONEY_INPUT_ERRORS = {
  MONEY_NOT_A_NUMBER: 'dental.money.invalid.notANumber',
  MONEY_TOO_MANY_DECIMALS: 'dental.money.invalid.tooManyDecimals',
  MONEY_NEGATIVE: 'dental.money.invalid.negative',
  MONEY_TOO_LARGE: 'dental.money.invalid.tooLarge',
} as const;

export type MoneyInputErrorCode = keyof typeof MONEY_INPUT_ERRORS;

export type MoneyInputCheck =
  | { ok: true; amountMinor: number }
  | {
      ok: false;
      code: MoneyInputErrorCode;
      messageKey: (typeof MONEY_INPUT_ERRORS)[MoneyInputErrorCode];
      /** The message's placeholders. */
      vars: Readonly<Record<string, string | number>>;
    };

export interface MoneyInputRules {
  /** Whether an amount below zero is acceptable (corrections, adjustments). */
  allowNegative?: boolean;
}

function failure(code: MoneyInputErrorCode, vars: Record<string, string | number> = {}): MoneyInputCheck {
  return { ok: false, code, messageKey: MONEY_INPUT_ERRORS[code], vars };
}

/**
 * The minor amount of a typed amount, or why it cannot be saved: not a
 * number, more decimals than the currency has, negative where that is not
 * allowed, or beyond the ceiling of 999,999,999 minor units (the same for
 * every currency: 9,999,999.99 ILS or USD, 999,999.999 JOD).
 */
export function checkMoneyInput(text: string, currency: CurrencyCode, rules: MoneyInputRules = {}): MoneyInputCheck {
  const amount = readTypedAmount(text);
  if (amount === undefined) return failure('MONEY_NOT_A_NUMBER');
  const digits = currencyFractionDigits(currency);
  if (amount.fractionDigits.length > digits) return failure('MONEY_TOO_MANY_DECIMALS', { currency, digits });
  const minor = typedAmountToMinor(amount, currency);
  if (minor < 0n && !rules.allowNegative) return failure('MONEY_NEGATIVE');
  if ((minor < 0n ? -minor : minor) > BigInt(MAX_DENTAL_MONEY_MINOR)) {
    return failure('MONEY_TOO_LARGE', { currency, max: moneyMinorToMajor(MAX_DENTAL_MONEY_MINOR, currency) });
  }
  return { ok: true, amountMinor: Number(minor) };
}
