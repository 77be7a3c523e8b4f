// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_ACTIVE_CLASS } from '../app/appActiveMarker';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { replaceReadableCookies } from '../desktop/readableCookies';
import { loadCatalogue } from '../i18n/catalogues';
import { deferred, installFakeClinicService, json, type FakeAnswer, type FakeClinicService } from '../session/fakeClinicService';
import { createSessionController, type SessionController } from '../session/sessionController';
import { SessionProvider } from '../session/SessionProvider';
import { feedSessionEvent } from '../session/sessionStateStore';
import { BootGate } from './BootGate';
import { registerScreens } from './screenTable';
import { registerShellParts } from './shellParts';

const OWNER_PERMISSIONS = ['tenant:read', 'party:read', 'party:manage', 'sale:read', 'expense:read', 'inventory:read', 'report:read', 'configuration:read', 'sync:manage', 'sync:read'];
const VIEWER_PERMISSIONS = ['tenant:read', 'party:read', 'sale:read', 'expense:read', 'inventory:read', 'report:read', 'configuration:read', 'sync:read'];
const DENTAL = {
  'features.modules.dentalClinical': true,
  'locale.code': 'en',
  'navigation.shellRouteIds': ['dashboard', 'appointments', 'patients', 'doctors', 'laboratories', 'materials', 'expenses', 'reports', 'settings'],
};
const CLINIC = { membershipId: 'm1', tenantId: 't1', tenantSlug: 'demo', tenantDisplayName: 'Demo Dental', role: 'owner' };
const STORE = { membershipId: 'm2', tenantId: 't2', tenantSlug: 'store', tenantDisplayName: 'Demo Store', role: 'owner' };

let service: FakeClinicService;
let controller: SessionController;

beforeAll(async () => {
  // The signed-in runtime is loaded on demand; loading it once here keeps each test's waits short.
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar'), import('./SignedInRuntime')]);
});

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem('n6.locale', 'en');
  replaceReadableCookies({});
  feedSessionEvent('reset');
  window.history.replaceState(null, '', '/');
  service = installFakeClinicService({
    'GET /v1/auth/session': () => json(401, { code: 'UNAUTHORIZED' }),
    'GET /v1/auth/memberships': () => json(200, { memberships: [CLINIC], hasMore: false }),
    'GET /v1/tenant/permissions': () => json(200, { permissions: OWNER_PERMISSIONS }),
    'GET /v1/tenant/configuration': () => json(200, { values: DENTAL, versionNumber: 1 }),
    'GET /v1/tenant/branches': () => json(200, { branches: [{ id: 'b1', name: 'Main' }] }),
    'GET /v1/tenant/context': () => json(200, { activeSupportSessions: [] }),
    'GET /v1/business-templates': () => json(200, { templates: [] }),
    'POST /v1/auth/logout': () => json(204),
  });
});

afterEach(() => {
  cleanup();
  controller.stop();
  removeFakeHostBridge();
});

function signedIn(): void {
  service.hostSession = { hasSession: true, hasCsrf: true };
  service.routes.set('GET /v1/auth/session', () => json(200, { userId: 'u1', email: 'owner@clinic.test', displayName: 'Owner', hasPasswordIdentity: true }));
}

function renderGate(): void {
  controller = createSessionController();
  render(
    <SessionProvider controller={controller}>
      <BootGate />
    </SessionProvider>,
  );
}

const sideNav = () => within(screen.getByTestId('app-sidenav'));

describe('boot gate before sign-in', () => {
  it('shows sign-in when no session is stored and the service rejects the probe', async () => {
    renderGate();
    const flow = await screen.findByTestId('default-login-flow');
    expect(within(flow).getByTestId('login-view')).toBeTruthy();
    expect(document.documentElement.classList.contains(APP_ACTIVE_CLASS)).toBe(true);
  });

  it('goes straight to sign-in on a pending login intent without probing the service', async () => {
    sessionStorage.setItem('n6-dental-boot-intent', 'login');
    renderGate();
    await screen.findByTestId('default-login-flow');
    expect(service.requests).toHaveLength(0);
  });

  it('shows the network-unavailable screen with sign-in below when the service cannot be reached', async () => {
    service.routes.set('GET /v1/auth/session', () => Promise.reject(new Error('connection refused')) as Promise<FakeAnswer>);
    renderGate();
    const unavailable = await screen.findByTestId('network-unavailable-screen');
    expect(within(unavailable).getByText('Could not connect to the network.')).toBeTruthy();
    expect(within(unavailable).getByTestId('login-view')).toBeTruthy();
  });

  it('shows the unavailable screen on a server error of the stored session and reloads on retry', async () => {
    service.hostSession = { hasSession: true, hasCsrf: true };
    service.routes.set('GET /v1/auth/session', () => json(503, {}));
    renderGate();
    const unavailable = await screen.findByTestId('session-unavailable-screen');
    expect(within(unavailable).getByRole('heading').textContent).toBe('Sign-in service is temporarily unavailable.');
    signedIn();
    fireEvent.click(screen.getByTestId('session-unavailable-retry'));
    await screen.findByTestId('app-shell');
    expect(service.requestsTo('GET /v1/auth/session')).toHaveLength(2);
  });

  it('accepts an invitation from the address, cleans the address and offers sign-in with a notice', async () => {
    window.history.replaceState(null, '', '/desktop.html?invitation=tok-9#x');
    service.routes.set('POST /v1/auth/accept-invitation', () => json(200, { userId: 'u9' }));
    renderGate();
    await screen.findByTestId('accept-invitation-screen');
    fireEvent.change(screen.getByTestId('invitation-password'), { target: { value: 'a long new password' } });
    fireEvent.change(screen.getByTestId('invitation-password-confirm'), { target: { value: 'a long new password' } });
    fireEvent.click(screen.getByTestId('invitation-submit'));
    const view = await screen.findByTestId('login-view');
    expect(within(view).getByText('Your account is ready. Sign in to continue.')).toBeTruthy();
    expect(window.location.pathname + window.location.search + window.location.hash).toBe('/desktop.html');
    expect(service.requestsTo('POST /v1/auth/accept-invitation')[0]?.body).toEqual({ token: 'tok-9', password: 'a long new password' });
  });
});

describe('signed-in shell', () => {
  it('shows the owner’s navigation and moves between routes through history', async () => {
    signedIn();
    renderGate();
    await screen.findByTestId('app-shell');
    const offered = sideNav()
      .getAllByRole('button')
      .map((button) => button.getAttribute('data-route-id'))
      .filter(Boolean);
    expect(offered).toEqual(['dashboard', 'appointments', 'patients', 'doctors', 'laboratories', 'materials', 'expenses', 'reports', 'settings']);
    expect(sideNav().getByTestId('nav-item-dashboard').getAttribute('aria-current')).toBe('page');
    fireEvent.click(sideNav().getByTestId('nav-item-patients'));
    expect(window.location.pathname).toBe('/patients');
    expect(sideNav().getByTestId('nav-item-patients').getAttribute('aria-current')).toBe('page');
    expect(within(screen.getByTestId('screen-placeholder')).getByRole('heading').textContent).toBe('Patients');
    act(() => {
      window.history.back();
    });
    await waitFor(() => expect(sideNav().getByTestId('nav-item-dashboard').getAttribute('aria-current')).toBe('page'));
  });

  it('shows the denied state to a viewer opening a route the role lacks', async () => {
    signedIn();
    service.routes.set('GET /v1/tenant/permissions', () => json(200, { permissions: VIEWER_PERMISSIONS }));
    window.history.replaceState(null, '', '/devices');
    renderGate();
    const denied = await screen.findByTestId('permission-denied');
    expect(within(denied).getByText('You cannot open this')).toBeTruthy();
    expect(sideNav().queryByTestId('nav-item-devices')).toBeNull();
  });

  it('waits with the dental boot frame, then skeletons, never a denial, until the workspace is usable', async () => {
    signedIn();
    const configuration = deferred<FakeAnswer>();
    const permissions = deferred<FakeAnswer>();
    service.routes.set('GET /v1/tenant/configuration', () => configuration.promise);
    service.routes.set('GET /v1/tenant/permissions', () => permissions.promise);
    window.history.replaceState(null, '', '/patients');
    renderGate();
    // The stored snapshot is empty, so nothing marks the tenant as dental yet.
    expect((await screen.findByTestId('desktop-template-pending')).getAttribute('role')).toBe('status');
    await act(async () => configuration.resolve(json(200, { values: DENTAL, versionNumber: 1 })));
    expect(await screen.findByTestId('patients-skeleton')).toBeTruthy();
    expect(screen.queryByTestId('permission-denied')).toBeNull();
    await act(async () => permissions.resolve(json(200, { permissions: OWNER_PERMISSIONS })));
    await screen.findByTestId('screen-placeholder');
  });

  it('offers the other workspaces and sign-out for a tenant that is not a dental clinic', async () => {
    signedIn();
    service.routes.set('GET /v1/auth/memberships', () => json(200, { memberships: [STORE, CLINIC], hasMore: false }));
    service.routes.set('GET /v1/tenant/configuration', (request) =>
      json(200, { values: request.headers['x-tenant-id'] === 't1' ? DENTAL : { 'locale.code': 'en' }, versionNumber: 1 }),
    );
    renderGate();
    const gate = await screen.findByTestId('desktop-unsupported-template');
    expect(gate.getAttribute('data-desktop-product')).toBe('dental');
    const switches = within(gate).getAllByTestId('desktop-unsupported-template-switch');
    expect(switches.map((button) => button.textContent)).toEqual(['Demo Dental']);
    fireEvent.click(switches[0] as HTMLElement);
    await screen.findByTestId('app-shell');
    expect(controller.store.get().selectedTenantId).toBe('t1');
  });

  it('signs out from the unsupported-workspace screen back to sign-in', async () => {
    signedIn();
    service.routes.set('GET /v1/tenant/configuration', () => json(200, { values: { 'locale.code': 'en' }, versionNumber: 1 }));
    renderGate();
    fireEvent.click(await screen.findByTestId('desktop-unsupported-template-sign-out'));
    await screen.findByTestId('login-view');
    expect(service.requestsTo('POST /v1/auth/logout')).toHaveLength(1);
    expect(service.host.commandNames()).toContain('session_clear');
  });

  it.each<[string, FakeAnswer, boolean]>([
    ['a 404 with UNSUPPORTED_API_VERSION', json(404, { code: 'UNSUPPORTED_API_VERSION', details: { supportedVersions: ['v2'] } }), true],
    ['a 404 with NOT_FOUND', json(404, { code: 'NOT_FOUND' }), false],
    ['a server error', json(500, {}), false],
  ])('marks the shell unsupported only for %s', async (_case, answer, unsupported) => {
    signedIn();
    service.routes.set('GET /v1/business-templates', () => answer);
    renderGate();
    await screen.findByTestId('app-shell');
    await waitFor(() => expect(service.requestsTo('GET /v1/business-templates')).toHaveLength(1));
    const sent = service.requestsTo('GET /v1/business-templates')[0];
    expect(sent?.headers['x-tenant-id']).toBeUndefined();
    if (unsupported) {
      expect((await screen.findByTestId('unsupported-shell-banner')).textContent).toBe(
        'This app version is no longer supported. Please update the application to continue.',
      );
    } else {
      await act(async () => undefined);
      expect(screen.queryByTestId('unsupported-shell-banner')).toBeNull();
    }
  });

  it.each<[unknown, string]>([
    [{ kind: 'break_glass', adminEmail: 'root@n6.test', mode: 'write' }, 'Emergency access is active. root@n6.test is acting in this account.'],
    [{ kind: 'support', adminEmail: 'help@n6.test' }, 'Support access is active. help@n6.test is viewing this account (read).'],
  ])('announces support access %o', async (session, text) => {
    signedIn();
    service.routes.set('GET /v1/tenant/context', () => json(200, { activeSupportSessions: [session] }));
    renderGate();
    expect((await screen.findByTestId('impersonation-banner')).textContent).toBe(text);
  });

  it('contains a failing screen, keeps navigation working and renders it again on retry', async () => {
    signedIn();
    let broken = true;
    function FlakyDoctors() {
      if (broken) throw new Error('boom');
      return <p>doctors list</p>;
    }
    registerScreens({ doctors: { dental: async () => ({ default: FlakyDoctors }) } });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    window.history.replaceState(null, '', '/doctors');
    renderGate();
    const failure = await screen.findByTestId('screen-error');
    expect(within(failure).getByText('This screen could not load. Navigation still works.')).toBeTruthy();
    fireEvent.click(sideNav().getByTestId('nav-item-patients'));
    expect(screen.queryByTestId('screen-error')).toBeNull();
    fireEvent.click(sideNav().getByTestId('nav-item-doctors'));
    const again = await screen.findByTestId('screen-error');
    broken = false;
    fireEvent.click(within(again).getByRole('button'));
    expect(await screen.findByText('doctors list')).toBeTruthy();
    vi.restoreAllMocks();
  });

  it('replaces a shell that throws by an alert with the error’s message', async () => {
    signedIn();
    registerShellParts({
      SyncStatus: () => {
        throw new Error('sync status exploded');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderGate();
    expect((await screen.findByTestId('shell-error')).textContent).toBe('sync status exploded');
    registerShellParts({ SyncStatus: undefined });
    vi.restoreAllMocks();
  });
});
