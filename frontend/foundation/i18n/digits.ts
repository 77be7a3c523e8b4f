/** Digits and separators as typed on Latin and Arabic keyboards. */

/** "٫": the decimal separator of Arabic-Indic numbers ("١٢٫٥" is 12.5). */
export const ARABIC_DECIMAL_SEPARATOR = '\u066B';
/** "٬": the thousands separator of Arabic-Indic numbers ("١٬٢٣٤" is 1234). */
export const ARABIC_THOUSANDS_SEPARATOR = '\u066C';

export const DECIMAL_SEPARATORS: ReadonlySet<string> = new Set(['.', ARABIC_DECIMAL_SEPARATOR]);
export const THOUSANDS_SEPARATORS: ReadonlySet<string> = new Set([',', ARABIC_THOUSANDS_SEPARATOR]);

const ARABIC_INDIC_ZERO = 0x0660;
const EXTENDED_ARABIC_INDIC_ZERO = 0x06f0;

/** Arabic-Indic (U+0660–U+0669) and Extended Arabic-Indic (U+06F0–U+06F9) digits become ASCII; all else is kept. */
export function normalizeDigits(text: string): string {
  return text.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (digit) => {
    const code = digit.charCodeAt(0);
    const zero = code >= EXTENDED_ARABIC_INDIC_ZERO ? EXTENDED_ARABIC_INDIC_ZERO : ARABIC_INDIC_ZERO;
    return String(code - zero);
  });
}

export function isAsciiDigit(character: string): boolean {
  return character >= '0' && character <= '9' && character.length === 1;
}
