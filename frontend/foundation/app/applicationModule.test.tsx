// @vitest-environment jsdom
import { act, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { installFakeClinicService, json } from '../session/fakeClinicService';
import { APP_ACTIVE_CLASS } from './appActiveMarker';

/** The application rendered by a test, unmounted after it so no React work outlives the test environment. */
let started: { unmount: () => void } | undefined;

const BOOT_BODY = '<main id="n6-desktop-boot"><p id="n6-desktop-boot-status"></p></main><div id="root"></div>';

beforeEach(() => {
  document.documentElement.lang = 'ar';
  document.documentElement.dir = 'rtl';
  document.body.innerHTML = BOOT_BODY;
});

afterEach(() => {
  act(() => started?.unmount());
  started = undefined;
  document.documentElement.classList.remove(APP_ACTIVE_CLASS);
  window.localStorage.clear();
  removeFakeHostBridge();
  vi.resetModules();
});

describe('startApplication', () => {
  it('loads the Arabic catalogue and renders the root view, whose sign-in view hides the boot surface', async () => {
    installFakeClinicService({ 'GET /v1/auth/session': () => json(401, { code: 'UNAUTHORIZED' }) });
    const { startApplication } = await import('./applicationModule');
    const { isCatalogueReady } = await import('../i18n/catalogues');
    await act(async () => {
      started = await startApplication();
    });
    expect(isCatalogueReady('ar')).toBe(true);
    const view = await screen.findByTestId('login-view');
    expect(view.querySelector('h1')?.textContent).toBe('مرحبًا بعودتك');
    await waitFor(() => expect(document.documentElement.classList.contains(APP_ACTIVE_CLASS)).toBe(true));
    expect(document.documentElement.lang).toBe('ar');
    expect(document.documentElement.dir).toBe('rtl');
    expect(view.closest('.app-shell')?.className).toBe('app-shell rtl');
  });

  it('fails without the root element', async () => {
    document.body.innerHTML = '<main id="n6-desktop-boot"></main>';
    const { startApplication } = await import('./applicationModule');
    await expect(startApplication()).rejects.toThrow('Root element not found');
  });

  it('fails naming the language when its catalogue cannot be made ready', async () => {
    const { replaceCatalogueImporterForTests } = await import('../i18n/catalogues');
    replaceCatalogueImporterForTests('ar', () => Promise.reject(new Error('chunk missing')));
    const { startApplication } = await import('./applicationModule');
    await expect(startApplication()).rejects.toThrow('chunk missing');
    expect(document.getElementById('root')?.childElementCount).toBe(0);
  });
});
