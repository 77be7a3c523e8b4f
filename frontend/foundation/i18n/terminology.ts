/**
 * The words a tenant uses for its business entities ("Patient" instead of
 * "Party"), applied to catalogue texts.
 */
import type { Direction, Locale } from './locale';

export const TERMINOLOGY_ENTITIES = ['sale', 'purchase', 'expense', 'party', 'product'] as const;
export type TerminologyEntity = (typeof TERMINOLOGY_ENTITIES)[number];
export type Terminology = Partial<Record<TerminologyEntity, string>>;

interface DefaultWord {
  singular: string;
  /** English only: the real plural of the default word. */
  plural?: string;
}

export const DEFAULT_TERMINOLOGY: Record<Locale, Record<TerminologyEntity, DefaultWord>> = {
  en: {
    sale: { singular: 'Sale', plural: 'Sales' },
    purchase: { singular: 'Purchase', plural: 'Purchases' },
    expense: { singular: 'Expense', plural: 'Expenses' },
    party: { singular: 'Party', plural: 'Parties' },
    product: { singular: 'Product', plural: 'Products' },
  },
  ar: {
    sale: { singular: 'بيع' },
    purchase: { singular: 'شراء' },
    expense: { singular: 'مصروف' },
    party: { singular: 'طرف' },
    product: { singular: 'منتج' },
  },
};

/** The configured words for the current direction: `terminology.ar` for rtl, else `terminology.en`. */
export function terminologyOfConfiguration(
  configuration: Readonly<Record<string, unknown>> | null | undefined,
  direction: Direction,
): Terminology {
  const value = configuration?.[direction === 'rtl' ? 'terminology.ar' : 'terminology.en'];
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const words: Terminology = {};
  for (const entity of TERMINOLOGY_ENTITIES) {
    const word = (value as Record<string, unknown>)[entity];
    if (typeof word === 'string' && word.trim().length >= 1 && word.length <= 64) words[entity] = word.trim();
  }
  return words;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function capitalised(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

/** The case forms of an English word that are replaced, each with its replacement. */
function englishForms(from: string, to: string): Array<[string, string]> {
  return [
    [capitalised(from.toLowerCase()), capitalised(to)],
    [from.toLowerCase(), to.toLowerCase()],
    [from.toUpperCase(), to.toUpperCase()],
  ];
}

function englishPlural(word: string): string {
  return /s$/i.test(word) ? word : `${word}s`;
}

/** Replaces every listed form in one pass, so a replacement is never replaced again. */
function replaceAll(text: string, replacements: Map<string, string>, wholeWords: boolean): string {
  if (replacements.size === 0) return text;
  const alternatives = [...replacements.keys()].sort((a, b) => b.length - a.length).map(escapeRegExp).join('|');
  const pattern = wholeWords ? new RegExp(`\\b(?:${alternatives})\\b`, 'g') : new RegExp(alternatives, 'g');
  return text.replace(pattern, (match) => replacements.get(match) ?? match);
}

/**
 * English: the default word and its real plural are replaced as whole words
 * by the configured word and its plural, keeping capitalisation.
 * Arabic: the default word is replaced by the configured one.
 */
export function applyTerminology(text: string, locale: Locale, terminology: Terminology | undefined): string {
  if (!terminology) return text;
  const replacements = new Map<string, string>();
  for (const entity of TERMINOLOGY_ENTITIES) {
    const configured = terminology[entity];
    const defaults = DEFAULT_TERMINOLOGY[locale][entity];
    if (!configured || configured === defaults.singular) continue;
    if (locale === 'ar') {
      replacements.set(defaults.singular, configured);
      continue;
    }
    const pairs = [...englishForms(defaults.plural ?? `${defaults.singular}s`, englishPlural(configured)), ...englishForms(defaults.singular, configured)];
    for (const [from, to] of pairs) if (!replacements.has(from)) replacements.set(from, to);
  }
  return replaceAll(text, replacements, locale === 'en');
}
