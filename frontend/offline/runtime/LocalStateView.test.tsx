// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadCatalogue } from '../../foundation/i18n/catalogues';
import { LocaleProvider } from '../../foundation/i18n/LocaleContext';
import type { Locale } from '../../foundation/i18n/locale';
import type { LocalStateSnapshot } from '../localState';
import { logoutRetainedMessage, type LogoutPendingOperationsPolicy } from '../logoutCleanup';
import type { LocalScopeKey } from '../scopeKey';
import { LocalStateView, type LocalStateViewProps } from './LocalStateView';

const STATE: LocalStateSnapshot = {
  scopeKey: 'a:b' as LocalScopeKey,
  tenantId: 'a',
  userId: 'b',
  pendingCount: 12,
  lastSyncAt: null,
  syncState: 'idle',
  operationsNeedingAttention: 0,
  deviceId: null,
  storageUsageBytes: 0,
  storageQuotaBytes: null,
  storagePersistent: false,
  referenceRowCount: 0,
  cachedDocumentCount: 0,
  recoveryMessage: null,
  pendingLossMessage: 'Some operations may have been lost.',
  schemaVersion: 13,
};

beforeAll(async () => {
  await loadCatalogue('en');
  await loadCatalogue('ar');
});
afterEach(cleanup);

function renderView(props: Partial<LocalStateViewProps>, locale: Locale = 'en') {
  const all: LocalStateViewProps = { localState: STATE, logoutNotice: null, online: true, onAcknowledgeLogoutNotice: () => undefined, ...props };
  return render(
    <LocaleProvider value={{ locale, terminology: {} }}>
      <LocalStateView {...all} />
    </LocaleProvider>,
  );
}

describe('local state view', () => {
  it('shows the connection, the pending count in the locale’s digits and the pending-loss message', () => {
    renderView({ online: false });
    expect(screen.getByText('Connection: Offline')).toBeTruthy();
    expect(screen.getByTestId('local-state-pending').textContent).toBe('Pending operations: 12');
    expect(screen.getByRole('alert').textContent).toBe('Some operations may have been lost.');
    cleanup();
    renderView({}, 'ar');
    expect(screen.getByTestId('local-state-pending').textContent).toContain('١٢');
  });

  it('says when there is no local data yet', () => {
    renderView({ localState: null });
    expect(screen.getByTestId('local-state-empty').textContent).toBe('No local data for this account yet.');
  });

  it('keeps a logout notice with retained operations until it is acknowledged', () => {
    const acknowledge = vi.fn();
    const notice: LogoutPendingOperationsPolicy = {
      clearedReferenceData: true,
      clearedCache: true,
      pendingOperationsRetained: 3,
      requiresExplicitAcknowledgement: true,
      message: logoutRetainedMessage(3),
    };
    renderView({ logoutNotice: notice, onAcknowledgeLogoutNotice: acknowledge });
    const shown = screen.getByTestId('local-state-logout-notice');
    expect(shown.textContent).toContain(logoutRetainedMessage(3));
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(acknowledge).toHaveBeenCalledTimes(1);
  });
});
