/** Message key → text in a locale, with placeholders and the tenant's terminology. */
import { loadedCatalogue } from './catalogues';
import { currentBootLocale, type Locale } from './locale';
import type { MessageKey } from './messageKeys';
import { applyTerminology, type Terminology } from './terminology';

export const CATALOGUE_NOT_LOADED_KEY = '__locale_catalog_not_loaded__';

export class MissingTranslationKeyError extends Error {
  readonly key: string;
  readonly locale: Locale;

  constructor(key: string, locale: Locale) {
    super(`Missing translation key "${key}" for locale "${locale}"`);
    this.name = 'MissingTranslationKeyError';
    this.key = key;
    this.locale = locale;
  }
}

export type TranslateVars = Readonly<Record<string, string | number>>;

export interface TranslateOptions {
  locale?: Locale;
  vars?: TranslateVars;
  terminology?: Terminology;
  /** Throw on a missing key (the default) instead of returning ⟦key⟧. */
  strictMissingKeys?: boolean;
}

/** Replaces each "{name}" by its variable; placeholders without a variable stay as written. */
export function interpolate(text: string, vars: TranslateVars | undefined): string {
  if (!vars) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (placeholder, name: string) =>
    Object.hasOwn(vars, name) ? String(vars[name]) : placeholder,
  );
}

export function translate(key: MessageKey, options: TranslateOptions = {}): string {
  const locale = options.locale ?? currentBootLocale();
  const catalogue = loadedCatalogue(locale);
  if (!catalogue) throw new MissingTranslationKeyError(CATALOGUE_NOT_LOADED_KEY, locale);
  const text = Object.hasOwn(catalogue, key) ? catalogue[key] : undefined;
  if (text === undefined) {
    if (options.strictMissingKeys ?? true) throw new MissingTranslationKeyError(key, locale);
    return `⟦${key}⟧`;
  }
  // Terminology is applied to the catalogue text only, so that names and
  // other values passed as variables are shown exactly as they are.
  return interpolate(applyTerminology(text, locale, options.terminology), options.vars);
}
