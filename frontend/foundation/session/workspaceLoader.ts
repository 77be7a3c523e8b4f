/**
 * Loading the selected tenant's workspace: permissions, configuration,
 * branches and context, each refreshed on its own and in parallel, with
 * readiness flags and snapshot fallbacks. Answers that arrive after the
 * workspace was reset or another tenant was selected are dropped.
 */
import { isApiError } from '../api/apiError';
import { fetchBranches, fetchConfiguration, fetchPermissions, fetchSupportSessions } from './sessionApi';
import { emptyWorkspace, type SessionProviderStore } from './sessionProviderState';
import { feedSessionEvent } from './sessionStateStore';
import { ownedSnapshot, updateOwnedSnapshot } from './workspaceSnapshot';

/** A visibility refresh needs at least this long since the last successful one. */
export const VISIBILITY_REFRESH_INTERVAL_MS = 5000;

export interface WorkspaceLoader {
  /** Empties the workspace but the selected tenant, leaves any local session and resets the session state. */
  resetWorkspace(selectedTenantId: string | null): void;
  load(): Promise<void>;
  refreshPermissions(): Promise<void>;
  refreshConfiguration(): Promise<void>;
  refreshBranches(): Promise<void>;
  refreshContext(): Promise<void>;
  /** Called when the window becomes visible. */
  refreshOnVisible(): Promise<void>;
}

export function createWorkspaceLoader(store: SessionProviderStore, now: () => number = Date.now): WorkspaceLoader {
  /** Bumped by every reset: answers fetched before it belong to a workspace that is gone. */
  let epoch = 0;
  let loadSequence = 0;
  let lastLoadedTenantId: string | null = null;
  let lastSuccessfulRefreshAt = Number.NEGATIVE_INFINITY;
  let permissionOrContextRefreshesRunning = 0;

  function signedInUserId(): string | null {
    const { status } = store.get();
    return status.kind === 'authenticated' ? status.user.userId : null;
  }

  /** The tenant the next answer is for, and whether that answer is still wanted when it arrives. */
  function target(): { tenantId: string; wanted: () => boolean } | null {
    const tenantId = store.get().selectedTenantId;
    if (!tenantId) return null;
    const atEpoch = epoch;
    return { tenantId, wanted: () => epoch === atEpoch && store.get().selectedTenantId === tenantId };
  }

  function resetWorkspace(selectedTenantId: string | null): void {
    epoch += 1;
    store.update({ ...emptyWorkspace(selectedTenantId), localSession: null });
    feedSessionEvent('reset');
  }

  async function trackPermissionOrContext(refresh: () => Promise<boolean>): Promise<void> {
    permissionOrContextRefreshesRunning += 1;
    try {
      if (await refresh()) lastSuccessfulRefreshAt = now();
    } finally {
      permissionOrContextRefreshesRunning -= 1;
    }
  }

  function refreshPermissions(): Promise<void> {
    return trackPermissionOrContext(async () => {
      const request = target();
      if (!request) return false;
      const userId = signedInUserId();
      try {
        const permissions = await fetchPermissions(request.tenantId);
        if (!request.wanted()) return false;
        store.update({ permissions });
        if (userId) updateOwnedSnapshot(request.tenantId, userId, { permissions });
        return true;
      } catch (error) {
        if (!request.wanted()) return false;
        // A 401 means the session is going away; what is shown stays until then.
        if (isApiError(error) && error.status === 401) return false;
        const snapshot = ownedSnapshot(request.tenantId, userId);
        if (snapshot && snapshot.permissions.length > 0) store.update({ permissions: snapshot.permissions });
        return false;
      }
    });
  }

  async function refreshConfiguration(): Promise<void> {
    const request = target();
    if (!request) return;
    const userId = signedInUserId();
    try {
      const answer = await fetchConfiguration(request.tenantId, store.get().previewMode);
      if (!request.wanted()) return;
      store.update({ configuration: answer.values, configurationVersionNumber: answer.versionNumber });
      if (userId) {
        updateOwnedSnapshot(request.tenantId, userId, {
          configuration: answer.values,
          configurationVersionNumber: answer.versionNumber,
        });
      }
    } catch {
      if (!request.wanted()) return;
      const snapshot = ownedSnapshot(request.tenantId, userId);
      if (snapshot && Object.keys(snapshot.configuration).length > 0) {
        store.update({ configuration: snapshot.configuration, configurationVersionNumber: snapshot.configurationVersionNumber });
      }
    }
  }

  async function refreshBranches(): Promise<void> {
    const request = target();
    if (!request) return;
    try {
      const branches = await fetchBranches(request.tenantId);
      if (!request.wanted()) return;
      const selected = store.get().selectedBranchId;
      const kept = branches.some((branch) => branch.id === selected) ? selected : (branches[0]?.id ?? null);
      store.update({ branches, selectedBranchId: kept });
    } catch {
      // branches stay as they are
    }
  }

  function refreshContext(): Promise<void> {
    return trackPermissionOrContext(async () => {
      const request = target();
      if (!request) return false;
      try {
        const activeSupportSessions = await fetchSupportSessions(request.tenantId);
        if (!request.wanted()) return false;
        store.update({ activeSupportSessions });
        return true;
      } catch {
        return false;
      }
    });
  }

  async function load(): Promise<void> {
    const { status, selectedTenantId: tenantId, localSession } = store.get();
    if (status.kind !== 'authenticated' || !tenantId) return;
    if (localSession) {
      store.update({
        permissionsReady: true,
        configurationReady: true,
        workspaceAncillaryReady: true,
        permissionsLastReadyTenantId: tenantId,
        configurationLastReadyTenantId: tenantId,
      });
      return;
    }
    loadSequence += 1;
    const sequence = loadSequence;
    const atEpoch = epoch;
    if (tenantId !== lastLoadedTenantId) {
      store.update({ permissionsReady: false, configurationReady: false, workspaceAncillaryReady: false });
      lastLoadedTenantId = tenantId;
    }
    const current = () => sequence === loadSequence && epoch === atEpoch && store.get().selectedTenantId === tenantId;
    await Promise.all([
      refreshPermissions().then(() => {
        if (current()) store.update({ permissionsReady: true, permissionsLastReadyTenantId: tenantId });
      }),
      refreshConfiguration().then(() => {
        if (current()) store.update({ configurationReady: true, configurationLastReadyTenantId: tenantId });
      }),
      Promise.all([refreshBranches(), refreshContext()]).then(() => {
        if (current()) store.update({ workspaceAncillaryReady: true });
      }),
    ]);
  }

  async function refreshOnVisible(): Promise<void> {
    const { status, localSession, selectedTenantId } = store.get();
    if (status.kind !== 'authenticated' || localSession || !selectedTenantId) return;
    if (permissionOrContextRefreshesRunning > 0) return;
    if (now() - lastSuccessfulRefreshAt < VISIBILITY_REFRESH_INTERVAL_MS) return;
    await Promise.all([refreshPermissions(), refreshContext()]);
  }

  return { resetWorkspace, load, refreshPermissions, refreshConfiguration, refreshBranches, refreshContext, refreshOnVisible };
}
