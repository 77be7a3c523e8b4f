// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateRawDek, clearActiveCryptoKey, hasActiveCryptoKey } from '../../offline/keys/activeKey';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { replaceReadableCookies } from '../desktop/readableCookies';
import { installFakeClinicService, json, type FakeClinicService } from '../session/fakeClinicService';
import { createSessionController, type SessionController } from '../session/sessionController';
import { feedSessionEvent } from '../session/sessionStateStore';
import { registerApplicationParts } from './applicationRegistrations';
import { registeredSessionOptions } from './registeredSessionOptions';

const USER = { userId: 'user-1', email: 'owner@clinic.test', displayName: 'Owner', hasPasswordIdentity: true };
const CLINIC = { membershipId: 'm-a', tenantId: 'tenant-a', tenantSlug: 'a', tenantDisplayName: 'Clinic A', role: 'owner' };
const SCOPE = 'tenant-a:user-1';

let service: FakeClinicService;
let controller: SessionController;

const memberships = (list: unknown[]) => json(200, { memberships: list, offset: 0, limit: 100, hasMore: false });

/** Signed in to Clinic A, as the application wires the session, with the scope's data key active. */
async function signedInWithActiveKey(): Promise<void> {
  service = installFakeClinicService({
    'GET /v1/auth/session': () => json(200, USER),
    'GET /v1/auth/memberships': () => memberships([CLINIC]),
    'GET /v1/tenant/permissions': () => json(200, { permissions: ['tenant:read'] }),
    'GET /v1/tenant/configuration': () => json(200, { values: {}, versionNumber: 1 }),
    'GET /v1/tenant/branches': () => json(200, { branches: [] }),
    'GET /v1/tenant/context': () => json(200, { activeSupportSessions: [] }),
    'POST /v1/auth/logout': () => json(204),
  });
  service.hostSession = { hasSession: true, hasCsrf: true };
  controller = createSessionController(registeredSessionOptions());
  controller.start();
  await vi.waitFor(() => expect(controller.store.get()).toMatchObject({ status: { kind: 'authenticated' }, selectedTenantId: 'tenant-a' }));
  await activateRawDek(SCOPE, crypto.getRandomValues(new Uint8Array(32)));
  expect(hasActiveCryptoKey(SCOPE)).toBe(true);
}

beforeAll(() => registerApplicationParts());

beforeEach(() => {
  localStorage.clear();
  replaceReadableCookies({});
  feedSessionEvent('reset');
});

afterEach(() => {
  controller?.stop();
  removeFakeHostBridge();
  clearActiveCryptoKey();
});

describe('the data key once nobody is signed in', () => {
  it.each<[string, () => Promise<unknown> | void]>([
    ['a 401 answer ends the session (the service revoked it)', () => {
      service.routes.set('GET /v1/auth/memberships', () => json(401, { code: 'UNAUTHORIZED', message: 'Sign in' }));
      return controller.refreshMemberships();
    }],
    ['the host reports a 401 for the current session', () => service.host.emit('n6:auth-unauthorized', { sessionEpoch: service.sessionEpoch.current })],
    ['the membership was revoked: no clinic is left', () => {
      service.routes.set('GET /v1/auth/memberships', () => memberships([]));
      return controller.refreshMemberships();
    }],
    ['the user signs out', () => controller.logout()],
  ])('is forgotten when %s', async (_case, end) => {
    await signedInWithActiveKey();
    await end();
    await vi.waitFor(() => expect(controller.store.get().selectedTenantId).toBeNull());
    expect(hasActiveCryptoKey(SCOPE)).toBe(false);
  });

  it('stays when it was unlocked before anyone was signed in (a cold unlock opening a local session)', async () => {
    service = installFakeClinicService({});
    service.hostSession = { hasSession: false, hasCsrf: false };
    const unlocked = { user: { userId: USER.userId, email: USER.email, displayName: null }, membership: CLINIC, permissions: ['tenant:read'], configuration: {}, configurationVersionNumber: 1 };
    controller = createSessionController({ ...registeredSessionOptions(), openOfflineUnlockedWorkspace: async () => unlocked });
    controller.start();
    await vi.waitFor(() => expect(controller.store.get().status.kind).toBe('anonymous'));
    await activateRawDek(SCOPE, crypto.getRandomValues(new Uint8Array(32)));
    await expect(controller.enterOfflineUnlockedSession('tenant-a', USER.userId)).resolves.toBe(true);
    expect(controller.store.get()).toMatchObject({ status: { kind: 'authenticated' }, selectedTenantId: 'tenant-a' });
    expect(hasActiveCryptoKey(SCOPE)).toBe(true);
  });

  it('stays while the same tenant and user remain signed in (a late 401 of an older session)', async () => {
    await signedInWithActiveKey();
    service.sessionEpoch.advance();
    service.host.emit('n6:auth-unauthorized', { sessionEpoch: 1 });
    await vi.waitFor(() => expect(service.host.calls).toContainEqual({ command: 'session_clear', args: { sessionEpoch: 1 } }));
    await controller.refreshMemberships();
    expect(controller.store.get()).toMatchObject({ status: { kind: 'authenticated' }, selectedTenantId: 'tenant-a' });
    expect(hasActiveCryptoKey(SCOPE)).toBe(true);
  });
});
