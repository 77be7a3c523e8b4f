/** Reading an amount as a person types it, in Latin or Arabic-Indic digits. */
import { normalizeDigits } from '../../../foundation/i18n/digits';

/** A typed amount taken apart: its sign and its digits before and after the decimal separator. */
export interface TypedAmount {
  negative: boolean;
  integerDigits: string;
  fractionDigits: string;
}

const MINUS_SIGNS: ReadonlySet<string> = new Set(['-', '\u2212']);
const DECIMAL_SEPARATOR_PATTERN = /[.\u066B]/;
const THOUSANDS_SEPARATOR_PATTERN = /[,\u066C]/;
const DIGITS = /^\d*$/;
const LEADING_GROUP = /^\d{1,3}$/;
const FULL_GROUP = /^\d{3}$/;

/**
 * "1,234.5", "١٬٢٣٤٫٥" and "1234.5" all read as 1234.5. One decimal separator
 * at most ("." or "٫"); thousands separators ("," or "٬") only before it and
 * only between whole groups of three digits, so "12,5" is no amount rather
 * than a guess. Undefined for anything else, including "" and a lone separator.
 */
export function readTypedAmount(text: string): TypedAmount | undefined {
  let rest = normalizeDigits(text).trim();
  const negative = rest.length > 0 && MINUS_SIGNS.has(rest.charAt(0));
  if (negative) rest = rest.slice(1);

  const decimalAt = rest.search(DECIMAL_SEPARATOR_PATTERN);
  const integerText = decimalAt < 0 ? rest : rest.slice(0, decimalAt);
  const fractionDigits = decimalAt < 0 ? '' : rest.slice(decimalAt + 1);
  if (!DIGITS.test(fractionDigits)) return undefined;

  const integerDigits = integerDigitsOf(integerText);
  if (integerDigits === undefined) return undefined;
  if (integerDigits === '' && fractionDigits === '') return undefined;
  return { negative, integerDigits, fractionDigits };
}

function integerDigitsOf(text: string): string | undefined {
  const groups = text.split(THOUSANDS_SEPARATOR_PATTERN);
  if (groups.length === 1) return DIGITS.test(text) ? text : undefined;
  const [leading = '', ...following] = groups;
  return LEADING_GROUP.test(leading) && following.every((group) => FULL_GROUP.test(group)) ? groups.join('') : undefined;
}

