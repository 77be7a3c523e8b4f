/** The client's two languages, their direction, and which one applies. */

export const LOCALES = ['ar', 'en'] as const;
export type Locale = (typeof LOCALES)[number];
export type Direction = 'rtl' | 'ltr';

export const STORED_LOCALE_KEY = 'n6.locale';

export function isLocale(value: unknown): value is Locale {
  return value === 'ar' || value === 'en';
}

export function directionOf(locale: Locale): Direction {
  return locale === 'ar' ? 'rtl' : 'ltr';
}

/** "ar" when the document declares Arabic (the desktop boot page does), else "en". */
export function currentBootLocale(doc: Document | undefined = globalThis.document): Locale {
  return doc?.documentElement.lang === 'ar' ? 'ar' : 'en';
}

export function readStoredLocale(): Locale | undefined {
  try {
    const stored = globalThis.localStorage?.getItem(STORED_LOCALE_KEY);
    return isLocale(stored) ? stored : undefined;
  } catch {
    return undefined;
  }
}

export function storeLocale(locale: Locale): void {
  try {
    globalThis.localStorage?.setItem(STORED_LOCALE_KEY, locale);
  } catch {
    // storage unavailable: the language simply is not remembered
  }
}

/** `locale.code` when it is a known language, else the stored language, else the boot language. */
export function localeOfConfiguration(configuration: Readonly<Record<string, unknown>> | null | undefined): Locale {
  const code = configuration?.['locale.code'];
  if (isLocale(code)) return code;
  return readStoredLocale() ?? currentBootLocale();
}
