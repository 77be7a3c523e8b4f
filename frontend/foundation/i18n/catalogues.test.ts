import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => vi.resetModules());

async function freshModules() {
  const catalogues = await import('./catalogues');
  const translation = await import('./translate');
  return { ...catalogues, ...translation };
}

describe('loadCatalogue', () => {
  it('loads each catalogue once and keeps it', async () => {
    const { loadCatalogue, isCatalogueReady, replaceCatalogueImporterForTests } = await freshModules();
    const importer = vi.fn(async () => ({ default: { 'app.welcome': 'Welcome' } }));
    replaceCatalogueImporterForTests('en', importer);
    expect(isCatalogueReady('en')).toBe(false);
    const [first, second] = await Promise.all([loadCatalogue('en'), loadCatalogue('en')]);
    await loadCatalogue('en');
    expect(first).toBe(second);
    expect(importer).toHaveBeenCalledTimes(1);
    expect(isCatalogueReady('en')).toBe(true);
  });

  it.each(['fr', 'EN', ''])('loads the English catalogue for %j', async (locale) => {
    const { loadCatalogue, isCatalogueReady } = await freshModules();
    const catalogue = await loadCatalogue(locale);
    expect(catalogue['nav.patients']).toBe('Patients');
    expect(isCatalogueReady('en')).toBe(true);
    expect(isCatalogueReady('ar')).toBe(false);
  });

  it.each([
    ['an array', []],
    ['a string', 'catalogue'],
    ['null', null],
  ])('fails when the loaded value is %s, and can be tried again', async (_case, value) => {
    const { loadCatalogue, isCatalogueReady, replaceCatalogueImporterForTests } = await freshModules();
    replaceCatalogueImporterForTests('ar', async () => ({ default: value }));
    await expect(loadCatalogue('ar')).rejects.toThrow('Locale catalog "ar" failed to load');
    expect(isCatalogueReady('ar')).toBe(false);
    replaceCatalogueImporterForTests('ar', async () => ({ default: { 'app.welcome': 'مرحبًا' } }));
    await expect(loadCatalogue('ar')).resolves.toEqual({ 'app.welcome': 'مرحبًا' });
  });

  it('makes translate fail until the catalogue is loaded', async () => {
    const { translate } = await freshModules();
    expect(() => translate('app.welcome', { locale: 'ar' })).toThrow(
      'Missing translation key "__locale_catalog_not_loaded__" for locale "ar"',
    );
  });
});
