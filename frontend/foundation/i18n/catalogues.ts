/**
 * The message catalogues, loaded on demand: each locale's catalogue is
 * fetched once and kept.
 */
import type { Catalogue } from './messageKeys';
import type { Locale } from './locale';

type CatalogueImporter = () => Promise<{ default: unknown }>;

const CATALOGUE_IMPORTERS: Record<Locale, CatalogueImporter> = {
  ar: () => import('../../messages/ar.json'),
  en: () => import('../../messages/en.json'),
};

const loaded = new Map<Locale, Catalogue>();
const inFlight = new Map<Locale, Promise<Catalogue>>();

function catalogueLocale(locale: string): Locale {
  return locale === 'ar' ? 'ar' : 'en';
}

function isCatalogue(value: unknown): value is Catalogue {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Loads "ar" for "ar" and the English catalogue for anything else. */
export function loadCatalogue(locale: string): Promise<Catalogue> {
  const target = catalogueLocale(locale);
  const ready = loaded.get(target);
  if (ready) return Promise.resolve(ready);
  let pending = inFlight.get(target);
  if (!pending) {
    pending = CATALOGUE_IMPORTERS[target]()
      .then((module) => {
        if (!isCatalogue(module.default)) throw new Error(`Locale catalog "${target}" failed to load`);
        loaded.set(target, module.default);
        return module.default;
      })
      .finally(() => inFlight.delete(target));
    inFlight.set(target, pending);
  }
  return pending;
}

export function isCatalogueReady(locale: string): boolean {
  return loaded.has(catalogueLocale(locale));
}

/** The loaded catalogue of a locale, if any. */
export function loadedCatalogue(locale: Locale): Catalogue | undefined {
  return loaded.get(locale);
}

/** Test support: replaces the importer of a locale and forgets what was loaded. */
export function replaceCatalogueImporterForTests(locale: Locale, importer: CatalogueImporter): void {
  CATALOGUE_IMPORTERS[locale] = importer;
  loaded.delete(locale);
  inFlight.delete(locale);
}
