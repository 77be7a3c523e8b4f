// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { readableCookieSnapshot, replaceReadableCookies } from '../desktop/readableCookies';
import { defaultRequestContext } from '../api/requestContext';
import { deferred, installFakeClinicService, json, type FakeAnswer, type FakeClinicService } from './fakeClinicService';
import { createSessionController, type SessionController } from './sessionController';
import { currentSessionState, feedSessionEvent } from './sessionStateStore';
import { readWorkspaceSnapshot, writeWorkspaceSnapshot } from './workspaceSnapshot';
import { AUTH_UNAUTHORIZED_EVENT, OFFLINE_RUNTIME_PROMOTED_EVENT } from '../events/windowEvents';

const USER = { userId: 'user-1', email: 'owner@clinic.test', displayName: 'Owner', hasPasswordIdentity: true };
const CLINIC_A = { membershipId: 'm-a', tenantId: 'tenant-a', tenantSlug: 'a', tenantDisplayName: 'Clinic A', role: 'owner' };
const CLINIC_B = { membershipId: 'm-b', tenantId: 'tenant-b', tenantSlug: 'b', tenantDisplayName: 'Clinic B', role: 'viewer' };
const DENTAL_CONFIGURATION = { 'features.modules.dentalClinical': true, 'locale.code': 'en' };

let service: FakeClinicService;
let controller: SessionController;

function membershipsAnswer(memberships: unknown[]): FakeAnswer {
  return json(200, { memberships, offset: 0, limit: 100, hasMore: false });
}

function signedInService(): FakeClinicService {
  const fake = installFakeClinicService({
    'GET /v1/auth/session': () => json(200, USER),
    'GET /v1/auth/memberships': () => membershipsAnswer([CLINIC_A, CLINIC_B]),
    'GET /v1/tenant/permissions': (request) =>
      json(200, { permissions: request.headers['x-tenant-id'] === 'tenant-a' ? ['tenant:read', 'party:read'] : ['tenant:read'] }),
    'GET /v1/tenant/configuration': () => json(200, { values: DENTAL_CONFIGURATION, versionNumber: 3 }),
    'GET /v1/tenant/branches': () => json(200, { branches: [{ id: 'branch-1', name: 'Main' }] }),
    'GET /v1/tenant/context': () => json(200, { activeSupportSessions: [] }),
    'POST /v1/auth/logout': () => json(204),
  });
  fake.hostSession = { hasSession: true, hasCsrf: true };
  return fake;
}

function state() {
  return controller.store.get();
}

async function settled(): Promise<void> {
  await vi.waitFor(() => {
    const current = state();
    expect(current.status.kind).not.toBe('loading');
    if (current.status.kind === 'authenticated' && current.selectedTenantId) {
      expect(current.permissionsReady && current.configurationReady && current.workspaceAncillaryReady).toBe(true);
    }
  });
}

beforeEach(() => {
  localStorage.clear();
  replaceReadableCookies({});
  feedSessionEvent('reset');
});

afterEach(() => {
  controller?.stop();
  removeFakeHostBridge();
  vi.restoreAllMocks();
});

describe('session load', () => {
  it('goes straight to anonymous without a service call when no session cookie is known', async () => {
    service = signedInService();
    service.hostSession = { hasSession: false, hasCsrf: false };
    controller = createSessionController();
    controller.start();
    await settled();
    expect(state().status.kind).toBe('anonymous');
    expect(service.requests).toHaveLength(0);
    expect(service.host.commandNames()).toEqual(['session_status']);
  });

  it('signs in from the stored session, selects a tenant and loads its workspace', async () => {
    service = signedInService();
    controller = createSessionController();
    controller.start();
    await settled();
    expect(state().status).toMatchObject({ kind: 'authenticated', user: { userId: 'user-1' } });
    expect(state().selectedTenantId).toBe('tenant-a');
    expect(state().permissions).toEqual(['tenant:read', 'party:read']);
    expect(state().configuration).toEqual(DENTAL_CONFIGURATION);
    expect(state().selectedBranchId).toBe('branch-1');
    expect(currentSessionState().session).toBe('online_valid');
    expect(defaultRequestContext()).toEqual({ tenantId: 'tenant-a', branchId: 'branch-1' });
    expect(readWorkspaceSnapshot('tenant-a')).toMatchObject({ userId: 'user-1', permissions: ['tenant:read', 'party:read'] });
  });

  it.each<[string, FakeAnswer, string]>([
    ['a 5xx', json(503, { code: 'INTERNAL_ERROR' }), 'service_unavailable'],
    ['a 401', json(401, { code: 'UNAUTHORIZED' }), 'anonymous'],
    ['a 403', json(403, { code: 'FORBIDDEN' }), 'anonymous'],
    ['a 404', json(404, { code: 'NOT_FOUND' }), 'anonymous'],
  ])('reads %s on the session call as %s', async (_case, answer, expected) => {
    service = signedInService();
    service.routes.set('GET /v1/auth/session', () => answer);
    controller = createSessionController();
    controller.start();
    await settled();
    expect(state().status.kind).toBe(expected);
  });

  it('shares one session call between concurrent loads', async () => {
    service = signedInService();
    const held = deferred<FakeAnswer>();
    service.routes.set('GET /v1/auth/session', () => held.promise);
    controller = createSessionController();
    controller.start();
    await vi.waitFor(() => expect(service.requestsTo('GET /v1/auth/session')).toHaveLength(1));
    const reload = controller.reloadSession();
    held.resolve(json(200, USER));
    await reload;
    await settled();
    expect(service.requestsTo('GET /v1/auth/session')).toHaveLength(1);
    expect(state().status.kind).toBe('authenticated');
  });

  it('lets a superseded load stop without touching state', async () => {
    service = signedInService();
    const held = deferred<FakeAnswer>();
    service.routes.set('GET /v1/auth/session', () => held.promise);
    controller = createSessionController();
    controller.start();
    await vi.waitFor(() => expect(service.requestsTo('GET /v1/auth/session')).toHaveLength(1));
    await controller.logout();
    held.resolve(json(200, USER));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(state().status.kind).toBe('anonymous');
    expect(state().selectedTenantId).toBeNull();
  });

  it('keeps the memberships unknown when they cannot be read and still signs in', async () => {
    service = signedInService();
    service.routes.set('GET /v1/auth/memberships', () => json(500, {}));
    writeWorkspaceSnapshot('tenant-b', { userId: 'user-1', permissions: ['tenant:read'], configuration: {}, configurationVersionNumber: null });
    controller = createSessionController();
    controller.start();
    await settled();
    expect(state().status).toMatchObject({ kind: 'authenticated', memberships: [] });
    expect(state().selectedTenantId).toBe('tenant-b');
  });
});

describe('workspace snapshot use', () => {
  it('starts from the signed-in user’s own snapshot before the service answers', async () => {
    service = signedInService();
    const held = deferred<FakeAnswer>();
    service.routes.set('GET /v1/tenant/permissions', () => held.promise);
    writeWorkspaceSnapshot('tenant-a', {
      userId: 'user-1',
      permissions: ['report:read'],
      configuration: { 'locale.code': 'ar' },
      configurationVersionNumber: 1,
    });
    controller = createSessionController();
    controller.start();
    await vi.waitFor(() => expect(state().status.kind).toBe('authenticated'));
    expect(state().permissions).toEqual(['report:read']);
    held.resolve(json(200, { permissions: ['tenant:read'] }));
    await settled();
    expect(state().permissions).toEqual(['tenant:read']);
  });

  it('never uses or relabels another user’s snapshot of the same clinic', async () => {
    service = signedInService();
    service.routes.set('GET /v1/tenant/permissions', () => json(500, {}));
    service.routes.set('GET /v1/tenant/configuration', () => json(500, {}));
    writeWorkspaceSnapshot('tenant-a', {
      userId: 'other-user',
      permissions: ['tenant:manage-permissions', 'configuration:manage'],
      configuration: { 'features.modules.dentalClinical': true },
      configurationVersionNumber: 9,
    });
    controller = createSessionController();
    controller.start();
    await settled();
    expect(state().selectedTenantId).toBe('tenant-a');
    expect(state().permissions).toEqual([]);
    expect(state().configuration).toEqual({});
    expect(readWorkspaceSnapshot('tenant-a')?.userId).toBe('other-user');
  });

  it('keeps the permissions on a 401 and falls back to the own snapshot on other failures', async () => {
    service = signedInService();
    controller = createSessionController();
    controller.start();
    await settled();
    service.routes.set('GET /v1/tenant/permissions', () => json(401, {}));
    await controller.refreshPermissions();
    expect(state().permissions).toEqual(['tenant:read', 'party:read']);

    writeWorkspaceSnapshot('tenant-a', { userId: 'user-1', permissions: ['report:read'], configuration: {}, configurationVersionNumber: null });
    service.routes.set('GET /v1/tenant/permissions', () => json(500, {}));
    await controller.refreshPermissions();
    expect(state().permissions).toEqual(['report:read']);
  });
});

describe('tenant selection', () => {
  it('clears branch, permissions, configuration and readiness at once and drops the old tenant’s late answers', async () => {
    service = signedInService();
    controller = createSessionController();
    controller.start();
    await settled();
    const lateForA = deferred<FakeAnswer>();
    const permissionsB = deferred<FakeAnswer>();
    const heldB = deferred<FakeAnswer>();
    service.routes.set('GET /v1/tenant/permissions', (request) =>
      request.headers['x-tenant-id'] === 'tenant-a' ? lateForA.promise : permissionsB.promise,
    );
    service.routes.set('GET /v1/tenant/configuration', () => heldB.promise);
    const refreshA = controller.refreshPermissions();
    controller.selectTenant('tenant-b');
    expect(state()).toMatchObject({
      selectedTenantId: 'tenant-b',
      selectedBranchId: null,
      permissions: [],
      configuration: {},
      permissionsReady: false,
      configurationReady: false,
      workspaceAncillaryReady: false,
    });
    expect(defaultRequestContext().tenantId).toBe('tenant-b');

    lateForA.resolve(json(200, { permissions: ['tenant:read', 'party:read', 'party:manage'] }));
    await refreshA;
    expect(state().permissions).toEqual([]);
    permissionsB.resolve(json(200, { permissions: ['tenant:read'] }));
    await vi.waitFor(() => expect(state().permissionsReady).toBe(true));
    expect(state().permissions).toEqual(['tenant:read']);
    expect(state().configurationReady).toBe(false);
    heldB.resolve(json(200, { values: { 'locale.code': 'ar' }, versionNumber: 1 }));
    await vi.waitFor(() => expect(state().configurationReady).toBe(true));
    expect(state().configuration).toEqual({ 'locale.code': 'ar' });
  });

  it('refreshes permissions and context on becoming visible only after 5 seconds since the last refresh', async () => {
    let clock = 1_000_000;
    service = signedInService();
    controller = createSessionController({ now: () => clock });
    controller.start();
    await settled();
    const permissionCalls = () => service.requestsTo('GET /v1/tenant/permissions').length;
    const before = permissionCalls();
    clock += 4_999;
    document.dispatchEvent(new Event('visibilitychange'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(permissionCalls()).toBe(before);
    clock += 1;
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.waitFor(() => expect(permissionCalls()).toBe(before + 1));
    expect(service.requestsTo('GET /v1/tenant/context').length).toBe(2);
  });
});

describe('sign-in', () => {
  it.each<[number, string]>([
    [429, 'RATE_LIMITED'],
    [400, 'INVALID_INPUT'],
    [401, 'INVALID_CREDENTIALS'],
    [403, 'INVALID_CREDENTIALS'],
    [500, 'LOGIN_FAILED'],
  ])('maps a %i answer to %s', async (status, code) => {
    service = signedInService();
    service.hostSession = { hasSession: false, hasCsrf: false };
    service.routes.set('POST /v1/auth/login', () => json(status, { code: 'X', message: 'no' }));
    controller = createSessionController();
    controller.start();
    await settled();
    await expect(controller.login({ email: 'a@b.c', password: 'x'.repeat(12) })).rejects.toMatchObject({ code });
    expect(state().status.kind).toBe('anonymous');
  });

  it('loads the session with the login result’s tenant as the preferred one, even outside the memberships', async () => {
    service = signedInService();
    service.hostSession = { hasSession: false, hasCsrf: false };
    service.routes.set('POST /v1/auth/login', () => ({
      status: 200,
      body: { userId: 'user-1', email: USER.email, tenantId: 'tenant-z' },
      readableCookies: { orvane_csrf: 'csrf-token' },
    }));
    controller = createSessionController();
    controller.start();
    await settled();
    await expect(controller.login({ email: USER.email, password: 'correct horse battery' })).resolves.toBe(true);
    expect(state().selectedTenantId).toBe('tenant-z');
    expect(service.requestsTo('POST /v1/auth/login')[0]?.body).toEqual({ email: USER.email, password: 'correct horse battery' });
  });
});

describe('sign-out and the unauthorized flow', () => {
  it('sign-out removes the snapshot, tells the service and the host, and leaves nobody signed in', async () => {
    service = signedInService();
    controller = createSessionController();
    controller.start();
    await settled();
    replaceReadableCookies({ orvane_csrf: 'csrf-token' });
    expect(readWorkspaceSnapshot('tenant-a')).not.toBeNull();
    await controller.logout();
    expect(readWorkspaceSnapshot('tenant-a')).toBeNull();
    expect(service.requestsTo('POST /v1/auth/logout')).toHaveLength(1);
    expect(service.host.commandNames()).toEqual(expect.arrayContaining(['session_clear', 'realtime_disconnect']));
    expect(readableCookieSnapshot()).toEqual({});
    expect(state()).toMatchObject({ status: { kind: 'anonymous' }, selectedTenantId: null, permissions: [] });
    expect(currentSessionState().session).toBe('none');
  });

  it.each([
    ['the window event', () => window.dispatchEvent(new CustomEvent(AUTH_UNAUTHORIZED_EVENT))],
    ['the host event', () => service.host.emit('n6:auth-unauthorized', {})],
  ])('signs out locally on %s and keeps the snapshot', async (_case, signal) => {
    service = signedInService();
    controller = createSessionController();
    controller.start();
    await settled();
    signal();
    await vi.waitFor(() => expect(service.host.commandNames()).toContain('session_clear'));
    expect(state().status.kind).toBe('anonymous');
    expect(state().selectedTenantId).toBeNull();
    expect(readWorkspaceSnapshot('tenant-a')).not.toBeNull();
    expect(service.requestsTo('POST /v1/auth/logout')).toHaveLength(0);
  });
});

describe('a late 401 and a newer sign-in', () => {
  type Signal = 'the host event' | 'the client’s own 401';

  /** Lets every continuation queued by the answers so far run (the fake host answers without timers). */
  const afterPendingWork = () => new Promise((resolve) => setTimeout(resolve, 0));

  /** Signed in under epoch 1, with the readable CSRF cookie of that session. */
  async function signedInUnderEpochOne(): Promise<void> {
    service = signedInService();
    service.routes.set('POST /v1/auth/login', () => ({
      status: 200,
      body: { userId: USER.userId, email: USER.email, tenantId: 'tenant-a' },
      readableCookies: { orvane_csrf: 'csrf-2' },
      setsSession: true,
    }));
    controller = createSessionController();
    controller.start();
    await settled();
    replaceReadableCookies({ orvane_csrf: 'csrf-1' });
    expect(service.sessionEpoch.current).toBe(1);
  }

  /** Starts a membership refresh (a call that does not allow a 401) whose answer waits for the test. */
  async function heldRefresh(): Promise<{ answer: (reply: FakeAnswer) => Promise<void> }> {
    const original = service.routes.get('GET /v1/auth/memberships');
    const held = deferred<FakeAnswer>();
    service.routes.set('GET /v1/auth/memberships', () => {
      if (original) service.routes.set('GET /v1/auth/memberships', original);
      return held.promise;
    });
    const before = service.requestsTo('GET /v1/auth/memberships').length;
    const refreshing = controller.refreshMemberships();
    await vi.waitFor(() => expect(service.requestsTo('GET /v1/auth/memberships')).toHaveLength(before + 1));
    return {
      answer: async (reply) => {
        held.resolve(reply);
        await refreshing;
      },
    };
  }

  async function refuseUnderEpochOne(signal: Signal, newerSignIn: boolean): Promise<void> {
    const refresh = signal === 'the client’s own 401' ? await heldRefresh() : undefined;
    if (newerSignIn) {
      await expect(controller.login({ email: USER.email, password: 'correct horse battery' })).resolves.toBe(true);
      await settled();
      expect(service.sessionEpoch.current).toBe(2);
    }
    if (refresh) await refresh.answer(json(401, { code: 'UNAUTHORIZED', message: 'Sign in' }));
    else service.host.emit('n6:auth-unauthorized', { sessionEpoch: 1 });
    await vi.waitFor(() => expect(service.host.calls).toContainEqual({ command: 'session_clear', args: { sessionEpoch: 1 } }));
    await afterPendingWork();
  }

  it.each<Signal>(['the host event', 'the client’s own 401'])('%s for a request of an older session leaves the newer sign-in alone', async (signal) => {
    await signedInUnderEpochOne();
    await refuseUnderEpochOne(signal, true);
    expect(service.sessionEpoch.cleared).toBe(false);
    expect(state()).toMatchObject({
      status: { kind: 'authenticated', user: { userId: USER.userId } },
      selectedTenantId: 'tenant-a',
      permissionsReady: true,
      configurationReady: true,
    });
    expect(readableCookieSnapshot()).toEqual({ orvane_csrf: 'csrf-2' });
    expect(service.host.commandNames()).not.toContain('realtime_disconnect');
  });

  it.each<Signal>(['the host event', 'the client’s own 401'])('%s for the current session signs out', async (signal) => {
    await signedInUnderEpochOne();
    await refuseUnderEpochOne(signal, false);
    await vi.waitFor(() => expect(state().status.kind).toBe('anonymous'));
    expect(service.sessionEpoch.cleared).toBe(true);
    expect(state()).toMatchObject({ selectedTenantId: null, permissions: [] });
    expect(readableCookieSnapshot()).toEqual({});
    expect(service.host.commandNames()).toContain('realtime_disconnect');
    expect(readWorkspaceSnapshot('tenant-a')).not.toBeNull();
  });

  it('sign-out after a newer sign-in clears the host session without naming an epoch', async () => {
    await signedInUnderEpochOne();
    await controller.login({ email: USER.email, password: 'correct horse battery' });
    await settled();
    await controller.logout();
    expect(service.host.calls.filter((call) => call.command === 'session_clear')).toEqual([{ command: 'session_clear', args: undefined }]);
    expect(service.sessionEpoch.cleared).toBe(true);
    expect(state().status.kind).toBe('anonymous');
  });
});

describe('local session from offline unlock', () => {
  const UNLOCKED = {
    user: { userId: 'user-1', email: USER.email, displayName: null },
    membership: CLINIC_A,
    permissions: ['tenant:read'],
    configuration: DENTAL_CONFIGURATION,
    configurationVersionNumber: 2,
  };

  it('fails and resets the session state when no offline engine can open the scope', async () => {
    service = signedInService();
    service.hostSession = { hasSession: false, hasCsrf: false };
    controller = createSessionController();
    controller.start();
    await settled();
    feedSessionEvent('sync_forbidden');
    await expect(controller.enterOfflineUnlockedSession('tenant-a', 'user-1')).resolves.toBe(false);
    expect(currentSessionState().session).toBe('none');
  });

  async function unlockedController(): Promise<void> {
    service = signedInService();
    service.hostSession = { hasSession: false, hasCsrf: false };
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    controller = createSessionController({ openOfflineUnlockedWorkspace: async () => UNLOCKED, wait: async () => undefined });
    controller.start();
    await settled();
    await expect(controller.enterOfflineUnlockedSession('tenant-a', 'user-1')).resolves.toBe(true);
    vi.restoreAllMocks();
  }

  it('opens a ready local workspace and is promoted when the service confirms the same account', async () => {
    await unlockedController();
    expect(state()).toMatchObject({
      selectedTenantId: 'tenant-a',
      permissionsReady: true,
      configurationReady: true,
      workspaceAncillaryReady: true,
      status: { kind: 'authenticated', user: { displayName: 'Offline', hasPasswordIdentity: false } },
    });
    expect(currentSessionState().session).toBe('local_only');
    const promoted = vi.fn();
    window.addEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, promoted);
    await expect(controller.probe()).resolves.toBe('online_valid');
    window.removeEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, promoted);
    expect(promoted).toHaveBeenCalledOnce();
    expect(state().localSession).toBeNull();
  });

  it.each<[string, Partial<Record<string, () => FakeAnswer>>, string]>([
    ['another account', { 'GET /v1/auth/session': () => json(200, { ...USER, userId: 'user-2' }) }, 'mismatch'],
    ['a tenant it no longer belongs to', { 'GET /v1/auth/memberships': () => membershipsAnswer([CLINIC_B]) }, 'mismatch'],
    ['a rejected session', { 'GET /v1/auth/session': () => json(401, {}) }, 'expired'],
    ['an unreachable service', { 'GET /v1/auth/memberships': () => json(502, {}) }, 'local_only'],
  ])('probes to %s', async (_case, overrides, expected) => {
    await unlockedController();
    for (const [route, handler] of Object.entries(overrides)) if (handler) service.routes.set(route, handler);
    await expect(controller.probe()).resolves.toBe(expected);
    expect(state().localSession).not.toBeNull();
  });

  it('fails a sign-in during a local session when the service holds another account', async () => {
    await unlockedController();
    service.routes.set('POST /v1/auth/login', () => json(200, { userId: 'user-2', email: 'x@y.z' }));
    service.routes.set('GET /v1/auth/session', () => json(200, { ...USER, userId: 'user-2' }));
    await expect(controller.login({ email: USER.email, password: 'correct horse battery' })).rejects.toMatchObject({
      code: 'OFFLINE_ACCOUNT_MISMATCH',
    });
  });
});
