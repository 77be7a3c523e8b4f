/** The provider's inputs read from the session's workspace, and whether the engine may run a cycle now. */
import { runtimeDescriptorFor, RUNTIME_NAME } from '../../foundation/desktop/runtimeDescriptor';
import { isSyncAllowed } from '../../foundation/session/sessionStateMachine';
import { currentSessionState } from '../../foundation/session/sessionStateStore';
import { hasActiveCryptoKey } from '../keys/activeKey';
import type { LocalDatabaseHandle } from '../localDatabaseHandle';
import { webViewOffline } from '../runtime/webViewOffline';
import type { LocalScopeKey } from '../scopeKey';

export const OFFLINE_V2_KEY = 'offline.v2';
export const DEFAULT_BRANCH_KEY = 'default.branchId';

/** On the desktop the tenant bootstrap always runs, so the engine is enabled whenever a scope is signed in. */
export function syncEnabled(): boolean {
  return runtimeDescriptorFor(RUNTIME_NAME).desktopTenantBootstrap;
}

export function offlineV2Enabled(configuration: Readonly<Record<string, unknown>>): boolean {
  return configuration[OFFLINE_V2_KEY] === true;
}

export function syncBranchId(selectedBranchId: string | null, configuration: Readonly<Record<string, unknown>>): string | null {
  if (selectedBranchId) return selectedBranchId;
  const configured = configuration[DEFAULT_BRANCH_KEY];
  return typeof configured === 'string' && configured !== '' ? configured : null;
}

export function canSyncScope(handle: LocalDatabaseHandle, scopeKey: LocalScopeKey): boolean {
  return (
    handle.activeScopeKey() === scopeKey &&
    !webViewOffline() &&
    isSyncAllowed(currentSessionState().session) &&
    hasActiveCryptoKey(scopeKey)
  );
}
