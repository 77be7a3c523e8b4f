/** Exact conversion between clinic currencies, and totals over amounts kept in several currencies. */
import { currencyMinorFactor, normalizeMoneyCurrency, type CurrencyCode } from './currencies';
import { scaledRateOf, type ExchangeRates } from './exchangeRates';
import { divideRoundHalfEven, toMoneyMinorBigInt, type MoneyMinorInput } from './minorAmounts';

/** An amount as records carry it: minor units beside the (possibly legacy, empty) currency. */
export interface MoneyEntry {
  currency: string | null | undefined;
  amountMinor: MoneyMinorInput;
}

export interface ConvertedMoneyTotal {
  amountMinor: bigint;
  currency: CurrencyCode;
  /** Some amount in another currency went into the total. */
  converted: boolean;
}

/** amount × rate(from) × factor(to) / (factor(from) × rate(to)), rounded half to even. */
export function convertMoneyMinor(
  amountMinor: MoneyMinorInput,
  from: CurrencyCode,
  to: CurrencyCode,
  rates: Readonly<ExchangeRates>,
): bigint {
  const amount = toMoneyMinorBigInt(amountMinor);
  if (from === to || amount === 0n) return amount;
  const numerator = amount * scaledRateOf(from, rates) * currencyMinorFactor(to);
  const denominator = currencyMinorFactor(from) * scaledRateOf(to, rates);
  return divideRoundHalfEven(numerator, denominator);
}

/** Exact sums per (normalised) currency, in the order the currencies first appear. */
export function groupMoneyByCurrency(entries: Iterable<MoneyEntry>): Map<CurrencyCode, bigint> {
  const sums = new Map<CurrencyCode, bigint>();
  for (const entry of entries) {
    const currency = normalizeMoneyCurrency(entry.currency);
    sums.set(currency, (sums.get(currency) ?? 0n) + toMoneyMinorBigInt(entry.amountMinor));
  }
  return sums;
}

/**
 * The total in `target`: each currency's exact sum is converted once, so the
 * result does not depend on how many entries a currency has. A currency whose
 * amounts cancel out is neither converted nor marks the total as converted.
 */
export function sumConvertedMoney(
  entries: Iterable<MoneyEntry>,
  target: CurrencyCode,
  rates: Readonly<ExchangeRates>,
): ConvertedMoneyTotal {
  let total = 0n;
  let converted = false;
  for (const [currency, sum] of groupMoneyByCurrency(entries)) {
    if (sum === 0n) continue;
    if (currency !== target) converted = true;
    total += convertMoneyMinor(sum, currency, target, rates);
  }
  return { amountMinor: total, currency: target, converted };
}

/**
 * The total for a locally built summary: converted when possible; when a
 * currency or rate cannot be converted, only the amounts already in `target`.
 */
export function sumConvertedMoneyOrTargetOnly(
  entries: readonly MoneyEntry[],
  target: CurrencyCode,
  rates: Readonly<ExchangeRates>,
): ConvertedMoneyTotal {
  try {
    return sumConvertedMoney(entries, target, rates);
  } catch {
    const inTarget = entries.filter((entry) => isInCurrency(entry, target));
    return { amountMinor: groupMoneyByCurrency(inTarget).get(target) ?? 0n, currency: target, converted: false };
  }
}

function isInCurrency(entry: MoneyEntry, currency: CurrencyCode): boolean {
  try {
    return normalizeMoneyCurrency(entry.currency) === currency;
  } catch {
    return false;
  }
}
