/**
 * The offline runtime of a signed-in user: opens the local database once, keeps its active scope on
 * the signed-in tenant and user, and forgets the data key whenever no tenant and user are signed in
 * while it runs. A session that ends unmounts it; the session controller's signed-out watch (given
 * the key's clearing by the application's registrations) forgets the key then.
 */
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { jsonRequest } from '../../foundation/api/apiClient';
import { useSession } from '../../foundation/session/SessionProvider';
import { clearActiveCryptoKey } from '../keys/activeKey';
import { activateScopeKey } from '../keys/onlineActivation';
import { keyModuleCipher } from '../keys/keyModuleCipher';
import { openLocalDatabase, type LocalDatabaseHandle } from '../localDatabaseHandle';
import type { LocalStateSnapshot } from '../localState';
import type { LogoutPendingOperationsPolicy } from '../logoutCleanup';
import { buildLocalScopeKey, type LocalScopeKey } from '../scopeKey';
import { SyncEngineProvider } from '../sync/SyncEngineProvider';
import { DentalReplicaProvider } from '../replica/DentalReplicaProvider';
import { OfflineRuntimeContext, type OfflineRuntimeValue } from './offlineRuntimeContext';
import { webViewOffline } from './webViewOffline';

export const LOCAL_KEY_ENVELOPE_ROUTE = '/tenant/local-key/envelope';

export function OfflineRuntime({ children }: { children: ReactNode }) {
  const { state, selectedTenantId } = useSession();
  const userId = state.kind === 'authenticated' ? state.user.userId : null;
  const [handle, setHandle] = useState<LocalDatabaseHandle | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const [scopeKey, setScopeKey] = useState<LocalScopeKey | null>(null);
  const [localState, setLocalState] = useState<LocalStateSnapshot | null>(null);
  const [logoutNotice, setLogoutNotice] = useState<LogoutPendingOperationsPolicy | null>(null);

  useEffect(() => {
    let closed = false;
    let opened: LocalDatabaseHandle | null = null;
    openLocalDatabase({ cipher: keyModuleCipher })
      .then((result) => {
        if (closed) return void result.close();
        opened = result;
        setHandle(result);
      })
      .catch((error: unknown) => {
        if (!closed) setOpenError(error instanceof Error ? error.message : String(error));
      });
    return () => {
      closed = true;
      void opened?.close();
    };
  }, []);

  useEffect(() => {
    const next = selectedTenantId && userId ? buildLocalScopeKey(selectedTenantId, userId) : null;
    if (!next) clearActiveCryptoKey();
    if (!handle) return;
    let current = true;
    void handle
      .setActiveScope(next)
      .then(async () => {
        if (!current) return;
        setScopeKey(next);
        const state = next ? await handle.getState() : null;
        if (current) setLocalState(state);
      })
      .catch(() => {
        if (current) setLocalState(null);
      });
    return () => {
      current = false;
    };
  }, [handle, selectedTenantId, userId]);

  const activateKey = useCallback(() => {
    if (!handle || !scopeKey || !selectedTenantId) return Promise.reject(new Error('CRYPTO_NOT_READY'));
    return activateScopeKey({
      db: handle.database(),
      scopeKey,
      isOffline: webViewOffline,
      fetchEnvelope: () => jsonRequest(LOCAL_KEY_ENVELOPE_ROUTE, { tenantId: selectedTenantId }),
    });
  }, [handle, scopeKey, selectedTenantId]);

  const refreshLocalState = useCallback(async () => {
    if (!handle || !handle.activeScopeKey()) return;
    setLocalState(await handle.getState());
  }, [handle]);

  const acknowledgeLogoutNotice = useCallback(() => setLogoutNotice(null), []);

  const runLogoutCleanup = useCallback(async () => {
    if (!handle || !handle.activeScopeKey()) return null;
    const notice = await handle.logoutScope();
    // The notice stays until acknowledged when operations were kept; otherwise it is only told once.
    setLogoutNotice(notice.requiresExplicitAcknowledgement ? notice : null);
    return notice;
  }, [handle]);

  const value = useMemo<OfflineRuntimeValue>(
    () => ({
      handle,
      scopeKey,
      openError,
      activateKey,
      localState,
      pendingLossMessage: localState?.pendingLossMessage ?? null,
      logoutNotice,
      refreshLocalState,
      acknowledgeLogoutNotice,
      runLogoutCleanup,
    }),
    [handle, scopeKey, openError, activateKey, localState, logoutNotice, refreshLocalState, acknowledgeLogoutNotice, runLogoutCleanup],
  );
  return (
    <OfflineRuntimeContext.Provider value={value}>
      <SyncEngineProvider>
        <DentalReplicaProvider>{children}</DentalReplicaProvider>
      </SyncEngineProvider>
    </OfflineRuntimeContext.Provider>
  );
}
