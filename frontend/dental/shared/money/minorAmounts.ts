/** Minor-unit amounts as arbitrary-precision integers, and the one rounding rule money uses. */
import { z } from 'zod';

/** A minor amount as the wire, storage or a caller hands it over. */
export type MoneyMinorInput = number | bigint | string;

/** The ceiling of every amount a clinic record holds, in minor units of any currency. */
export const MAX_DENTAL_MONEY_MINOR = 999_999_999;
/** The ceiling in major units of a two-digit currency. */
export const MAX_DENTAL_MONEY_MAJOR = 9_999_999.99;
export const MAX_DENTAL_MONEY_INTEGER_DIGITS = 7;
export const MAX_DENTAL_MONEY_FRACTION_DIGITS = 2;

/** Inventory costs travel as decimal digit strings of minor units. */
export const DentalInventoryMoneyMinorSchema = z.string().regex(/^\d+$/);

const INTEGER_TEXT = /^[+-]?\d+$/;

export function toMoneyMinorBigInt(value: MoneyMinorInput): bigint {
  if (typeof value === 'bigint') return value;
  if (typeof value === 'number') {
    if (!Number.isSafeInteger(value)) throw new Error(`Money minor amount must be a safe integer: ${value}`);
    return BigInt(value);
  }
  const text = value.trim();
  if (!INTEGER_TEXT.test(text)) throw new Error(`Money minor amount must be a safe integer: ${value}`);
  return BigInt(text);
}

export function moneyMinorToSafeNumber(value: bigint): number {
  if (value > BigInt(Number.MAX_SAFE_INTEGER) || value < BigInt(Number.MIN_SAFE_INTEGER)) {
    throw new Error(`Money minor amount exceeds safe integer range: ${value}`);
  }
  return Number(value);
}

/** numerator / denominator, with exact halves going to the even neighbour (−2.5 → −2, 3.5 → 4). */
export function divideRoundHalfEven(numerator: bigint, denominator: bigint): bigint {
  if (denominator <= 0n) throw new Error('Denominator must be positive');
  const negative = numerator < 0n;
  const magnitude = negative ? -numerator : numerator;
  let quotient = magnitude / denominator;
  const twiceRemainder = (magnitude % denominator) * 2n;
  if (twiceRemainder > denominator || (twiceRemainder === denominator && quotient % 2n === 1n)) quotient += 1n;
  return negative ? -quotient : quotient;
}
