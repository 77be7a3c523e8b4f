/**
 * What a patient search compares and in which order it answers, the rule the
 * service applies to its patients table too (service/src/patients/
 * patient_search.hpp; contract/patientSearchCases.json holds the cases both
 * run):
 * - the search form of a text: digits of both Arabic scripts become ASCII
 *   digits, and upper-case letters of Basic Latin, Latin-1 and Latin
 *   Extended-A become their lower-case letter (İ becomes a plain i); every
 *   other character stays as it is. Written out rather than taken from
 *   `toLowerCase` so that both programs give the same answer for every text;
 * - a patient matches when the search form of its name or of its phone
 *   contains the search form of the trimmed query, each field on its own (a
 *   query holding a line break never matches across the key's separator);
 * - patients are ordered by their search key in code-point order, then by id.
 */
import { normalizeDigits } from '../../../foundation/i18n/digits';

function lowerCodePoint(c: number): number {
  if (c >= 0x41 && c <= 0x5a) return c + 0x20;
  if (c >= 0xc0 && c <= 0xde && c !== 0xd7) return c + 0x20; // À–Þ except ×
  if (c === 0x130) return 0x69; // İ
  if (c === 0x178) return 0xff; // Ÿ
  const even = c % 2 === 0;
  if ((c >= 0x100 && c <= 0x12f) || (c >= 0x132 && c <= 0x137) || (c >= 0x14a && c <= 0x177)) return even ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e)) return even ? c : c + 1;
  return c;
}

export function searchForm(text: string): string {
  let out = '';
  for (const character of normalizeDigits(text)) {
    const c = character.codePointAt(0) ?? 0;
    out += c < 0x180 ? String.fromCodePoint(lowerCodePoint(c)) : character;
  }
  return out;
}

/** The text a patient is found and ordered by: the name's search form, a line break, the phone's. */
export function searchKey(name: string, phone: string | null): string {
  return `${searchForm(name)}\n${searchForm(phone ?? '')}`;
}

/**
 * Whether a patient matches a query's search form. A form without a line break
 * can only be found inside one field of the key; one with a line break is
 * looked for in each field's own form.
 */
export function matchesSearch(key: string, name: string, phone: string | null, form: string): boolean {
  if (!form.includes('\n')) return key.includes(form);
  return searchForm(name).includes(form) || searchForm(phone ?? '').includes(form);
}

function isSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdfff;
}

/** Code-point order (the byte order of UTF-8), which JavaScript's own string order is not past U+FFFF. */
export function compareCodePoints(a: string, b: string): number {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; i += 1) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x === y) continue;
    if (isSurrogate(x) !== isSurrogate(y)) return isSurrogate(x) ? 1 : -1;
    return x - y;
  }
  return a.length - b.length;
}
