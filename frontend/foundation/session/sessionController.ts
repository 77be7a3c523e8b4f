/**
 * The session provider's engine, independent of React: session load with
 * sequence numbers, tenant choice, sign-in and sign-out, the unauthorized
 * flow, tenant and branch selection, the offline-unlock entry and the
 * revalidation probe's schedule.
 */
import { isApiError } from '../api/apiError';
import { subscribeToUnauthorized, type UnauthorizedSignal } from '../api/unauthorized';
import { CSRF_COOKIE_NAME, readReadableCookie } from '../desktop/readableCookies';
import { clearDesktopSession, clearDesktopSessionIfCurrent, isDesktopRuntime, readDesktopSessionStatus } from '../desktop/desktopSession';
import { isDentalBySnapshot, runsAsDentalProduct } from './dentalPreference';
import { LoginError, loginErrorCode } from './loginErrors';
import { runRevalidationProbe } from './revalidationProbe';
import { fetchMemberships, fetchSessionUser, postLogin, postLogout } from './sessionApi';
import { createSessionProviderStore, type SessionProviderStore } from './sessionProviderState';
import type { LoginCredentials, Membership, SessionUser } from './sessionRecords';
import type { SessionStateName } from './sessionStateMachine';
import { feedSessionEvent } from './sessionStateStore';
import { watchSignedOut } from './signedOutWatch';
import { chooseTenant } from './tenantChoice';
import { createWorkspaceLoader, type WorkspaceLoader } from './workspaceLoader';
import { ownedSnapshot, removeWorkspaceSnapshot, storedSnapshotTenantIds, writeWorkspaceSnapshot } from './workspaceSnapshot';

export const PROBE_INTERVAL_MS = 30_000;
export const LOGIN_PROBE_RETRIES = 20;
export const LOGIN_PROBE_RETRY_DELAY_MS = 250;

/** What the offline engine hands over when a scope is unlocked on this device. */
export interface OfflineUnlockedWorkspace {
  user: { userId: string; email: string | null; displayName: string | null };
  membership: Membership;
  permissions: readonly string[];
  configuration: Readonly<Record<string, unknown>>;
  configurationVersionNumber: number | null;
}

/**
 * Opens the local database and validates the scope's signed offline
 * workspace snapshot and capability; null or a rejection when it cannot.
 * Supplied by the offline engine; without it no offline unlock is possible.
 */
export type OfflineUnlockOpener = (tenantId: string, userId: string) => Promise<OfflineUnlockedWorkspace | null>;

export interface SessionControllerOptions {
  openOfflineUnlockedWorkspace?: OfflineUnlockOpener;
  /**
   * Told each time no tenant and user are signed in any more, however the session ended (sign-out,
   * a 401, a revoked session, no clinic left). Supplied by the offline engine, which forgets its data key.
   */
  onSignedOut?: () => void;
  now?: () => number;
  wait?: (ms: number) => Promise<void>;
}

export interface SessionController extends Omit<WorkspaceLoader, 'resetWorkspace' | 'load' | 'refreshOnVisible'> {
  store: SessionProviderStore;
  start(): void;
  stop(): void;
  reloadSession(): Promise<void>;
  /** Signs in; resolves to whether the session is now authenticated, rejects with a LoginError. */
  login(credentials: LoginCredentials): Promise<boolean>;
  logout(): Promise<void>;
  enterOfflineUnlockedSession(tenantId: string, userId: string): Promise<boolean>;
  selectTenant(tenantId: string): void;
  selectBranch(branchId: string | null): void;
  refreshMemberships(): Promise<void>;
  setPreviewMode(flag: boolean): void;
  /** Runs the revalidation probe once (also scheduled while a local session is active). */
  probe(): Promise<SessionStateName>;
}

function webViewReportsNoNetwork(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

function windowIsHidden(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

const defaultWait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createSessionController(options: SessionControllerOptions = {}): SessionController {
  const store = createSessionProviderStore();
  const workspace = createWorkspaceLoader(store, options.now);
  const wait = options.wait ?? defaultWait;
  let loadSequence = 0;
  let hostReportedSession = false;
  let started = false;
  const teardown: Array<() => void> = [];

  function sessionCookieKnown(): boolean {
    return readReadableCookie(CSRF_COOKIE_NAME) !== undefined || hostReportedSession;
  }

  async function refreshSessionCookieFlag(): Promise<void> {
    if (!isDesktopRuntime()) return;
    const status = await readDesktopSessionStatus();
    hostReportedSession = Boolean(status?.hasSession || status?.hasCsrf);
  }

  function signOutLocally(): void {
    loadSequence += 1;
    workspace.resetWorkspace(null);
    store.update({ status: { kind: 'anonymous' } });
  }

  function startWorkspaceLoad(): void {
    void workspace.load();
  }

  async function loadSession(preferredTenantId: string | null, atStart: boolean): Promise<void> {
    loadSequence += 1;
    const sequence = loadSequence;
    const superseded = () => sequence !== loadSequence;

    if (atStart) {
      await refreshSessionCookieFlag().catch(() => {
        hostReportedSession = false;
      });
      if (superseded()) return;
    }
    if (!sessionCookieKnown() || webViewReportsNoNetwork()) {
      signOutLocally();
      return;
    }

    let user: SessionUser;
    try {
      user = await fetchSessionUser();
    } catch (error) {
      if (superseded()) return;
      if (isApiError(error) && error.status >= 500) store.update({ status: { kind: 'service_unavailable' } });
      else signOutLocally();
      return;
    }
    if (superseded()) return;

    let memberships: Membership[] | null;
    try {
      memberships = await fetchMemberships({ allowUnauthorized: true });
    } catch {
      memberships = null;
    }
    if (superseded()) return;

    const tenantId = chooseTenant({
      memberships,
      preferredTenantId,
      currentTenantId: store.get().selectedTenantId,
      prefersDental: runsAsDentalProduct(),
      isDentalBySnapshot,
      snapshotTenantIds: storedSnapshotTenantIds,
    });
    // Without a tenant nothing of the previous workspace may stay in use either.
    workspace.resetWorkspace(tenantId);
    if (tenantId) {
      // Only this user's own snapshot gives a head start; another user's is left alone.
      const snapshot = ownedSnapshot(tenantId, user.userId);
      if (snapshot) {
        store.update({
          ...(snapshot.permissions.length > 0 ? { permissions: snapshot.permissions } : {}),
          ...(Object.keys(snapshot.configuration).length > 0
            ? { configuration: snapshot.configuration, configurationVersionNumber: snapshot.configurationVersionNumber }
            : {}),
        });
        writeWorkspaceSnapshot(tenantId, { ...snapshot, userId: user.userId });
      }
    }
    store.update({ selectedTenantId: tenantId, status: { kind: 'authenticated', user, memberships: memberships ?? [] } });
    feedSessionEvent('online_session');
    startWorkspaceLoad();
  }

  async function reloadSession(): Promise<void> {
    store.update({ status: { kind: 'loading' } });
    await loadSession(null, false);
  }

  async function loginDuringLocalSession(): Promise<boolean> {
    let state = await probe();
    for (let attempt = 0; attempt < LOGIN_PROBE_RETRIES && state === 'revalidating'; attempt += 1) {
      await wait(LOGIN_PROBE_RETRY_DELAY_MS);
      state = await probe();
    }
    if (state === 'online_valid') return true;
    throw new LoginError(state === 'mismatch' ? 'OFFLINE_ACCOUNT_MISMATCH' : 'LOGIN_FAILED');
  }

  async function login(credentials: LoginCredentials): Promise<boolean> {
    let preferredTenantId: string | null;
    try {
      preferredTenantId = (await postLogin(credentials)).tenantId ?? null;
    } catch (error) {
      throw new LoginError(loginErrorCode(error));
    }
    if (store.get().localSession) return loginDuringLocalSession();
    await loadSession(preferredTenantId, false);
    return store.get().status.kind === 'authenticated';
  }

  async function logout(): Promise<void> {
    loadSequence += 1;
    const tenantId = store.get().selectedTenantId;
    if (tenantId) removeWorkspaceSnapshot(tenantId);
    store.update({ localSession: null });
    feedSessionEvent('reset');
    await postLogout().catch(() => undefined);
    hostReportedSession = false;
    await clearDesktopSession();
    signOutLocally();
  }

  /**
   * The service refused this session. A signal that names the epoch of the
   * refused request ends the session only when the host still holds that
   * epoch: a late 401 for a request of an older session leaves a newer
   * sign-in alone. A load started while the host answered decides for
   * itself. Without an epoch the user is signed out at once.
   */
  async function onUnauthorized(signal: UnauthorizedSignal): Promise<void> {
    if (signal.sessionEpoch !== undefined) {
      const sequence = loadSequence;
      if (!(await clearDesktopSessionIfCurrent(signal.sessionEpoch))) return;
      if (sequence !== loadSequence) return;
      hostReportedSession = false;
      signOutLocally();
      return;
    }
    hostReportedSession = false;
    signOutLocally();
    await clearDesktopSession();
  }

  async function enterOfflineUnlockedSession(tenantId: string, userId: string): Promise<boolean> {
    let unlocked: OfflineUnlockedWorkspace | null = null;
    try {
      unlocked = (await options.openOfflineUnlockedWorkspace?.(tenantId, userId)) ?? null;
    } catch {
      unlocked = null;
    }
    if (!unlocked || unlocked.user.userId !== userId || unlocked.membership.tenantId !== tenantId) {
      feedSessionEvent('reset');
      return false;
    }
    loadSequence += 1;
    workspace.resetWorkspace(tenantId);
    feedSessionEvent('local_unlock');
    store.update({
      localSession: { tenantId, userId },
      permissions: unlocked.permissions,
      configuration: unlocked.configuration,
      configurationVersionNumber: unlocked.configurationVersionNumber,
      permissionsReady: true,
      configurationReady: true,
      workspaceAncillaryReady: true,
      permissionsLastReadyTenantId: tenantId,
      configurationLastReadyTenantId: tenantId,
      status: {
        kind: 'authenticated',
        user: {
          userId,
          email: unlocked.user.email,
          displayName: unlocked.user.displayName ?? 'Offline',
          hasPasswordIdentity: false,
        },
        memberships: [unlocked.membership],
      },
    });
    writeWorkspaceSnapshot(tenantId, {
      userId,
      permissions: unlocked.permissions,
      configuration: unlocked.configuration,
      configurationVersionNumber: unlocked.configurationVersionNumber,
    });
    scheduleProbe();
    return true;
  }

  function selectTenant(tenantId: string): void {
    workspace.resetWorkspace(tenantId);
    startWorkspaceLoad();
  }

  function selectBranch(branchId: string | null): void {
    store.update({ selectedBranchId: branchId });
  }

  async function refreshMemberships(): Promise<void> {
    let memberships: Membership[];
    try {
      memberships = await fetchMemberships({ allowUnauthorized: false });
    } catch {
      return;
    }
    const { status, selectedTenantId } = store.get();
    if (status.kind !== 'authenticated') return;
    store.update({ status: { ...status, memberships } });
    if (selectedTenantId && memberships.some((membership) => membership.tenantId === selectedTenantId)) return;
    const first = memberships[0]?.tenantId;
    if (first) selectTenant(first);
    else workspace.resetWorkspace(null);
  }

  function setPreviewMode(flag: boolean): void {
    if (store.get().previewMode === flag) return;
    store.update({ previewMode: flag });
    void workspace.refreshConfiguration();
  }

  function probe(): Promise<SessionStateName> {
    return runRevalidationProbe({
      store,
      refreshSessionCookieFlag,
      onPromoted: () => {
        void Promise.all([
          workspace.refreshPermissions(),
          workspace.refreshConfiguration(),
          workspace.refreshBranches(),
          workspace.refreshContext(),
        ]);
      },
    });
  }

  /** The probe runs only for a local session, and never while hidden or without network. */
  function scheduleProbe(): void {
    if (!store.get().localSession || windowIsHidden() || webViewReportsNoNetwork()) return;
    void probe();
  }

  function start(): void {
    if (started) return;
    started = true;
    if (options.onSignedOut) teardown.push(watchSignedOut(store, options.onSignedOut));
    teardown.push(subscribeToUnauthorized((signal) => void onUnauthorized(signal)));
    const onVisibility = () => {
      if (windowIsHidden()) return;
      void workspace.refreshOnVisible();
      scheduleProbe();
    };
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('online', scheduleProbe);
    const interval = setInterval(scheduleProbe, PROBE_INTERVAL_MS);
    teardown.push(
      () => document.removeEventListener('visibilitychange', onVisibility),
      () => window.removeEventListener('online', scheduleProbe),
      () => clearInterval(interval),
    );
    void loadSession(null, true);
  }

  function stop(): void {
    started = false;
    loadSequence += 1;
    for (const undo of teardown.splice(0)) undo();
  }

  return {
    store,
    start,
    stop,
    reloadSession,
    login,
    logout,
    enterOfflineUnlockedSession,
    selectTenant,
    selectBranch,
    refreshMemberships,
    refreshPermissions: workspace.refreshPermissions,
    refreshConfiguration: workspace.refreshConfiguration,
    refreshBranches: workspace.refreshBranches,
    refreshContext: workspace.refreshContext,
    setPreviewMode,
    probe,
  };
}
