import { useEffect, useState, type ReactNode } from 'react';
import { isCatalogueReady, loadCatalogue } from './catalogues';
import type { Locale } from './locale';
import { useLocale } from './LocaleContext';

export const CATALOGUE_LOAD_FAILED_TEXT = 'Locale catalog failed to load';

type GateState = { locale: Locale; status: 'loading' | 'ready' } | { locale: Locale; status: 'failed'; message: string };

/** Shows `fallback` until the locale's catalogue is ready; a load failure is shown in an alert. */
export function CatalogueGate({ locale, fallback = null, children }: { locale: Locale; fallback?: ReactNode; children: ReactNode }) {
  const [state, setState] = useState<GateState>(() => ({ locale, status: isCatalogueReady(locale) ? 'ready' : 'loading' }));
  const current: GateState =
    state.locale === locale ? state : { locale, status: isCatalogueReady(locale) ? 'ready' : 'loading' };

  useEffect(() => {
    if (isCatalogueReady(locale)) {
      setState((previous) => (previous.locale === locale && previous.status === 'ready' ? previous : { locale, status: 'ready' }));
      return;
    }
    let cancelled = false;
    loadCatalogue(locale).then(
      () => {
        if (!cancelled) setState({ locale, status: 'ready' });
      },
      (error: unknown) => {
        if (cancelled) return;
        const message = error instanceof Error && error.message ? error.message : CATALOGUE_LOAD_FAILED_TEXT;
        setState({ locale, status: 'failed', message });
      },
    );
    return () => {
      cancelled = true;
    };
  }, [locale]);

  if (current.status === 'ready') return <>{children}</>;
  if (current.status === 'failed') {
    return (
      <div role="alert" data-testid="shell-locale-catalog-error">
        {current.message}
      </div>
    );
  }
  return <>{fallback}</>;
}

/** The catalogue gate for the language currently in effect. */
export function ActiveCatalogueGate({ fallback = null, children }: { fallback?: ReactNode; children: ReactNode }) {
  const { locale } = useLocale();
  return (
    <CatalogueGate locale={locale} fallback={fallback}>
      {children}
    </CatalogueGate>
  );
}
