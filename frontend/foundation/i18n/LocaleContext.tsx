import { createContext, useCallback, useContext, type ReactNode } from 'react';
import { currentBootLocale, type Locale } from './locale';
import type { MessageKey } from './messageKeys';
import type { Terminology } from './terminology';
import { translate, type TranslateVars } from './translate';

export interface LocaleContextValue {
  locale: Locale;
  terminology: Terminology;
}

const LocaleContext = createContext<LocaleContextValue | null>(null);

export function LocaleProvider({ value, children }: { value: LocaleContextValue; children: ReactNode }) {
  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}

/** The language in effect: the provider's, or the boot language before one exists. */
export function useLocale(): LocaleContextValue {
  return useContext(LocaleContext) ?? { locale: currentBootLocale(), terminology: {} };
}

export type Translator = (key: MessageKey, vars?: TranslateVars) => string;

/** Translates in the current language with the tenant's terminology; missing keys throw. */
export function useTranslate(): Translator {
  const { locale, terminology } = useLocale();
  return useCallback((key, vars) => translate(key, { locale, vars, terminology }), [locale, terminology]);
}
