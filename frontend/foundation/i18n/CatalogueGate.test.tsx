// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  cleanup();
  vi.resetModules();
});

describe('CatalogueGate', () => {
  it('shows the fallback until the catalogue is loaded, then the content', async () => {
    const { CatalogueGate } = await import('./CatalogueGate');
    const { isCatalogueReady } = await import('./catalogues');
    expect(isCatalogueReady('ar')).toBe(false);
    render(
      <CatalogueGate locale="ar" fallback={<p>waiting</p>}>
        <p>content</p>
      </CatalogueGate>,
    );
    expect(screen.getByText('waiting')).toBeTruthy();
    expect(await screen.findByText('content')).toBeTruthy();
    expect(isCatalogueReady('ar')).toBe(true);
  });

  it.each([
    ['the load error', { default: 'broken' }, 'Locale catalog "en" failed to load'],
    ['the generic text for an error without message', undefined, 'Locale catalog failed to load'],
  ])('shows %s in an alert when the catalogue cannot load', async (_case, loaded, message) => {
    const { replaceCatalogueImporterForTests } = await import('./catalogues');
    replaceCatalogueImporterForTests('en', () => (loaded ? Promise.resolve(loaded) : Promise.reject(new Error(''))));
    const { CatalogueGate } = await import('./CatalogueGate');
    render(
      <CatalogueGate locale="en">
        <p>content</p>
      </CatalogueGate>,
    );
    const alert = await screen.findByTestId('shell-locale-catalog-error');
    expect(alert.getAttribute('role')).toBe('alert');
    expect(alert.textContent).toBe(message);
    expect(screen.queryByText('content')).toBeNull();
  });
});
