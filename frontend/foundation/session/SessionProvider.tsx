import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { can as permissionListGrants, type Permission } from '../permissions/permissionStrings';
import { createSessionController, type SessionController, type SessionControllerOptions } from './sessionController';
import type { SessionProviderState } from './sessionProviderState';
import type { SessionStatus } from './sessionRecords';

export interface SessionContextValue extends Omit<SessionProviderState, 'status' | 'localSession' | 'permissionsLastReadyTenantId' | 'configurationLastReadyTenantId'> {
  state: SessionStatus;
  /** A local session opened by offline unlock is active. */
  isLocalSession: boolean;
  permissionsLastReadyTenantId: string | null;
  configurationLastReadyTenantId: string | null;
  workspaceReady: boolean;
  can(permission: Permission): boolean;
  reloadSession: SessionController['reloadSession'];
  login: SessionController['login'];
  logout: SessionController['logout'];
  enterOfflineUnlockedSession: SessionController['enterOfflineUnlockedSession'];
  selectTenant: SessionController['selectTenant'];
  selectBranch: SessionController['selectBranch'];
  refreshMemberships: SessionController['refreshMemberships'];
  refreshBranches: SessionController['refreshBranches'];
  refreshPermissions: SessionController['refreshPermissions'];
  setPreviewMode: SessionController['setPreviewMode'];
  refreshConfiguration: SessionController['refreshConfiguration'];
  refreshContext: SessionController['refreshContext'];
}

const SessionContext = createContext<SessionContextValue | null>(null);

export const SESSION_PROVIDER_MISSING = 'useSession must be used within SessionProvider';

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error(SESSION_PROVIDER_MISSING);
  return value;
}

/**
 * Holds who is signed in and the selected tenant's workspace for the whole
 * client. A controller may be passed in (tests, or a host that wires the
 * offline engine); otherwise one is created and started on mount.
 */
export function SessionProvider({
  controller: given,
  options,
  children,
}: {
  controller?: SessionController;
  options?: SessionControllerOptions;
  children: ReactNode;
}) {
  const [controller] = useState(() => given ?? createSessionController(options));
  useEffect(() => {
    controller.start();
    return () => controller.stop();
  }, [controller]);
  const state = useSyncExternalStore(controller.store.subscribe, controller.store.get);

  const value = useMemo<SessionContextValue>(() => {
    const { status, localSession, ...workspace } = state;
    return {
      ...workspace,
      state: status,
      isLocalSession: localSession !== null,
      workspaceReady: state.permissionsReady && state.configurationReady,
      can: (permission) => permissionListGrants(state.permissions, permission),
      reloadSession: controller.reloadSession,
      login: controller.login,
      logout: controller.logout,
      enterOfflineUnlockedSession: controller.enterOfflineUnlockedSession,
      selectTenant: controller.selectTenant,
      selectBranch: controller.selectBranch,
      refreshMemberships: controller.refreshMemberships,
      refreshBranches: controller.refreshBranches,
      refreshPermissions: controller.refreshPermissions,
      setPreviewMode: controller.setPreviewMode,
      refreshConfiguration: controller.refreshConfiguration,
      refreshContext: controller.refreshContext,
    };
  }, [state, controller]);

  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}
