// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadCatalogue } from '../../foundation/i18n/catalogues';
import { LocaleProvider } from '../../foundation/i18n/LocaleContext';
import type { LocalDatabaseHandle } from '../localDatabaseHandle';
import type { LocalScopeKey } from '../scopeKey';
import { DesktopBootstrapGate } from './DesktopBootstrapGate';
import { OfflineRuntimeContext, type OfflineRuntimeValue } from './offlineRuntimeContext';

const SCOPE = '0190a000-0000-7000-8000-00000000000a:0190b000-0000-7000-8000-00000000000a' as LocalScopeKey;

beforeAll(() => loadCatalogue('en'));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderGate(activateKey: OfflineRuntimeValue['activateKey']) {
  const value: OfflineRuntimeValue = {
    handle: {} as LocalDatabaseHandle,
    scopeKey: SCOPE,
    openError: null,
    activateKey,
    localState: null,
    pendingLossMessage: null,
    logoutNotice: null,
    refreshLocalState: () => Promise.resolve(),
    acknowledgeLogoutNotice: () => undefined,
    runLogoutCleanup: () => Promise.resolve(null),
  };
  return render(
    <LocaleProvider value={{ locale: 'en', terminology: {} }}>
      <OfflineRuntimeContext.Provider value={value}>
        <DesktopBootstrapGate>
          <p>clinic screens</p>
        </DesktopBootstrapGate>
      </OfflineRuntimeContext.Provider>
    </LocaleProvider>,
  );
}

describe('desktop bootstrap gate', () => {
  it('shows its progress until the key is ready, then opens', async () => {
    let finish: () => void = () => undefined;
    const activateKey = vi.fn(() => new Promise<'migrated'>((resolve) => (finish = () => resolve('migrated'))));
    renderGate(activateKey);
    expect(screen.getByTestId('desktop-bootstrap-progress').textContent).toContain('Preparing clinic data…');
    expect(screen.queryByText('clinic screens')).toBeNull();
    finish();
    await screen.findByText('clinic screens');
    expect(activateKey).toHaveBeenCalledTimes(1);
  });

  it('says when the key could not be ensured, and tries again on Retry', async () => {
    const activateKey = vi
      .fn<OfflineRuntimeValue['activateKey']>()
      .mockRejectedValueOnce(new Error('LEGACY_DEK_UNRECOVERABLE_PENDING_OPERATIONS'))
      .mockResolvedValueOnce('unsealed');
    renderGate(activateKey);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Could not prepare clinic data. Try again.');
    expect(alert.getAttribute('data-reason')).toBe('LEGACY_DEK_UNRECOVERABLE_PENDING_OPERATIONS');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('clinic screens');
    expect(activateKey).toHaveBeenCalledTimes(2);
  });

  it('opens at once without a network', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    const activateKey = vi.fn<OfflineRuntimeValue['activateKey']>();
    renderGate(activateKey);
    await waitFor(() => expect(screen.getByText('clinic screens')).toBeTruthy());
    expect(activateKey).not.toHaveBeenCalled();
  });
});
