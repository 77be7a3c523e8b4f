// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadCatalogue } from '../../foundation/i18n/catalogues';
import { LocaleProvider } from '../../foundation/i18n/LocaleContext';
import { feedSessionEvent } from '../../foundation/session/sessionStateStore';
import type { LocalDatabaseHandle } from '../localDatabaseHandle';
import { DentalReplicaContext, type DentalReplicaValue } from '../replica/replicaContext';
import type { LocalScopeKey } from '../scopeKey';
import type { DentalSyncState } from '../scopeMetaRow';
import { DesktopBootstrapGate } from './DesktopBootstrapGate';
import { OfflineRuntimeContext, type OfflineRuntimeValue } from './offlineRuntimeContext';

const SCOPE = '0190a000-0000-7000-8000-00000000000a:0190b000-0000-7000-8000-00000000000a' as LocalScopeKey;

beforeAll(() => loadCatalogue('en'));
beforeEach(() => feedSessionEvent('reset'));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  feedSessionEvent('reset');
});

function runtimeValue(activateKey: OfflineRuntimeValue['activateKey']): OfflineRuntimeValue {
  return {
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
}

function renderGate(activateKey: OfflineRuntimeValue['activateKey']) {
  return render(
    <LocaleProvider value={{ locale: 'en', terminology: {} }}>
      <OfflineRuntimeContext.Provider value={runtimeValue(activateKey)}>
        <DesktopBootstrapGate>
          <p>clinic screens</p>
        </DesktopBootstrapGate>
      </OfflineRuntimeContext.Provider>
    </LocaleProvider>,
  );
}

type ReplicaView = Pick<DentalReplicaValue, 'state' | 'bootstrapComplete' | 'lastError'>;

/**
 * A replica the test drives: `report` publishes a new state as the provider does after each step of
 * a cycle; each `runDentalSync` waits until the test settles it.
 */
function testReplica(initial: ReplicaView) {
  const runs: Array<() => void> = [];
  let publish: (view: ReplicaView) => void = () => undefined;
  const runDentalSync = vi.fn(() => new Promise<void>((resolve) => runs.push(resolve)));
  function Provider({ children }: { children: React.ReactNode }) {
    const [view, setView] = useState<ReplicaView>(initial);
    publish = setView;
    const value: DentalReplicaValue = { ...view, lastSyncAt: null, promote: () => undefined, runDentalSync, notifyRemoteChange: () => undefined };
    return <DentalReplicaContext.Provider value={value}>{children}</DentalReplicaContext.Provider>;
  }
  return {
    Provider,
    runDentalSync,
    report: (state: DentalSyncState, changes: Partial<ReplicaView> = {}) => act(() => publish({ state, bootstrapComplete: false, lastError: null, ...changes })),
    /** Ends the latest run, after its last report. */
    settleRun: () => act(() => runs.at(-1)?.()),
  };
}

function renderGateWithReplica(activateKey: OfflineRuntimeValue['activateKey'], replica: ReturnType<typeof testReplica>) {
  return render(
    <LocaleProvider value={{ locale: 'en', terminology: {} }}>
      <OfflineRuntimeContext.Provider value={runtimeValue(activateKey)}>
        <replica.Provider>
          <DesktopBootstrapGate>
            <p>clinic screens</p>
          </DesktopBootstrapGate>
        </replica.Provider>
      </OfflineRuntimeContext.Provider>
    </LocaleProvider>,
  );
}

const keyReady = () => vi.fn<OfflineRuntimeValue['activateKey']>().mockResolvedValue('unsealed');
const shellShown = () => screen.queryByText('clinic screens') !== null;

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

describe('desktop bootstrap gate and the replica’s first bootstrap', () => {
  it('shows its progress until the first bootstrap is complete, then stays open through a later rebuild', async () => {
    const replica = testReplica({ state: 'NOT_STARTED', bootstrapComplete: false, lastError: null });
    renderGateWithReplica(keyReady(), replica);
    await waitFor(() => expect(replica.runDentalSync).toHaveBeenCalledTimes(1));
    expect(screen.getByTestId('desktop-bootstrap-progress')).toBeTruthy();
    replica.report('BOOTSTRAPPING');
    expect(shellShown()).toBe(false);
    replica.report('READY', { bootstrapComplete: true });
    replica.settleRun();
    await screen.findByText('clinic screens');
    // An expired cursor rebuilds the replica: the screens stay.
    replica.report('BOOTSTRAPPING', { bootstrapComplete: false });
    expect(shellShown()).toBe(true);
    expect(screen.queryByTestId('desktop-bootstrap-progress')).toBeNull();
  });

  it('shows its error when the replica fails before the first bootstrap, and Retry runs it again', async () => {
    // An error stored by an earlier start is not this attempt's.
    const replica = testReplica({ state: 'ERROR', bootstrapComplete: false, lastError: 'FROM_AN_EARLIER_START' });
    const activateKey = keyReady();
    renderGateWithReplica(activateKey, replica);
    await waitFor(() => expect(replica.runDentalSync).toHaveBeenCalledTimes(1));
    expect(screen.getByTestId('desktop-bootstrap-progress')).toBeTruthy();
    replica.report('BOOTSTRAPPING');
    replica.report('ERROR', { lastError: 'Request failed with status 503' });
    replica.settleRun();
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Could not prepare clinic data. Try again.');
    expect(alert.getAttribute('data-reason')).toBe('Request failed with status 503');
    expect(shellShown()).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(replica.runDentalSync).toHaveBeenCalledTimes(2));
    expect(activateKey).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole('alert')).toBeNull();
    replica.report('BOOTSTRAPPING');
    replica.report('READY', { bootstrapComplete: true });
    replica.settleRun();
    await screen.findByText('clinic screens');
  });

  it.each<[string, ReplicaView, () => void]>([
    ['the replica is already bootstrapped', { state: 'READY', bootstrapComplete: true, lastError: null }, () => undefined],
    ['the session may not sync (a revoked device)', { state: 'NOT_STARTED', bootstrapComplete: false, lastError: null }, () => void feedSessionEvent('sync_forbidden')],
  ])('opens once the key is ready when %s', async (_case, initial, arrange) => {
    arrange();
    const replica = testReplica(initial);
    renderGateWithReplica(keyReady(), replica);
    await screen.findByText('clinic screens');
  });

  it('opens when the network goes away during the first bootstrap', async () => {
    const replica = testReplica({ state: 'NOT_STARTED', bootstrapComplete: false, lastError: null });
    renderGateWithReplica(keyReady(), replica);
    await waitFor(() => expect(replica.runDentalSync).toHaveBeenCalledTimes(1));
    replica.report('BOOTSTRAPPING');
    expect(shellShown()).toBe(false);
    replica.report('OFFLINE');
    await screen.findByText('clinic screens');
  });
});
