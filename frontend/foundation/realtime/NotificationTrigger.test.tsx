// @vitest-environment jsdom
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { replaceReadableCookies } from '../desktop/readableCookies';
import { loadCatalogue } from '../i18n/catalogues';
import { LocaleProvider } from '../i18n/LocaleContext';
import { installFakeClinicService, json, type FakeClinicService, type FakeRouteHandler } from '../session/fakeClinicService';
import { createSessionController, type SessionController } from '../session/sessionController';
import { SessionProvider, useSession } from '../session/SessionProvider';
import { feedSessionEvent } from '../session/sessionStateStore';
import { NotificationTrigger } from './NotificationTrigger';
import type { Notification } from './notificationsApi';
import type { RealtimeHost } from './realtimeHost';
import { createRealtimeRegistry, type RealtimeRegistry } from './realtimeRegistry';
import { RealtimeRegistryContext } from './useRealtimeChannel';

const TENANT = '11111111-1111-4111-8111-111111111111';
const USER = '33333333-3333-4333-8333-333333333333';

function notification(index: number, readAt: string | null = null): Notification {
  const suffix = String(index).padStart(12, '0');
  return {
    id: `0190c000-0000-7000-8000-${suffix}`,
    tenantId: TENANT,
    type: 'approval.required',
    subject: { en: `Approval ${index}`, ar: `موافقة ${index}` },
    payload: {},
    audience: { requiredPermissions: ['notifications:read'] },
    createdAt: '2025-01-01T10:00:00.000Z',
    recipientId: `0190d000-0000-7000-8000-${suffix}`,
    readAt,
  };
}

/** A realtime host whose events the test emits. */
function fakeRealtimeHost() {
  let handler: (payload: unknown) => void = () => undefined;
  const host: RealtimeHost = {
    connect: async () => 'rt-1',
    disconnect: async () => null,
    listen: async (listener) => {
      handler = listener;
      return () => undefined;
    },
  };
  return { host, emit: (payload: unknown) => handler(payload) };
}

let controller: SessionController | undefined;
let registry: RealtimeRegistry | undefined;

beforeAll(() => loadCatalogue('en'));
afterEach(() => {
  cleanup();
  controller?.stop();
  registry?.dispose();
  removeFakeHostBridge();
});

function Signed() {
  const session = useSession();
  if (!session.permissionsReady || !session.selectedTenantId) return null;
  return <NotificationTrigger />;
}

async function renderTrigger(routes: Record<string, FakeRouteHandler>, permissions = ['notifications:read', 'tenant:read']) {
  replaceReadableCookies({});
  feedSessionEvent('reset');
  const service: FakeClinicService = installFakeClinicService({
    'GET /v1/auth/session': () => json(200, { userId: USER, email: 'owner@clinic.test', displayName: 'Dana', hasPasswordIdentity: true }),
    'GET /v1/auth/memberships': () =>
      json(200, { memberships: [{ membershipId: 'm1', tenantId: TENANT, tenantSlug: 'c', tenantDisplayName: 'Smile', role: 'owner' }], hasMore: false }),
    'GET /v1/tenant/permissions': () => json(200, { permissions }),
    'GET /v1/tenant/configuration': () => json(200, { values: { 'locale.code': 'en' }, versionNumber: 1 }),
    'GET /v1/tenant/branches': () => json(200, { branches: [] }),
    'GET /v1/tenant/context': () => json(200, { activeSupportSessions: [] }),
    ...routes,
  });
  service.hostSession = { hasSession: true, hasCsrf: true };
  const realtime = fakeRealtimeHost();
  registry = createRealtimeRegistry({ host: realtime.host, isOnline: () => true });
  controller = createSessionController();
  render(
    <SessionProvider controller={controller}>
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <RealtimeRegistryContext.Provider value={registry}>
          <LocaleProvider value={{ locale: 'en', terminology: {} }}>
            <Signed />
          </LocaleProvider>
        </RealtimeRegistryContext.Provider>
      </QueryClientProvider>
    </SessionProvider>,
  );
  await screen.findByTestId('notification-trigger');
  return { service, realtime };
}

const badge = () => screen.queryByTestId('notification-unread-badge')?.textContent ?? null;

describe('notification badge', () => {
  it.each([
    ['no unread notifications hide it', [notification(1, '2025-01-01T11:00:00.000Z')], null],
    ['it counts the unread ones', [notification(1), notification(2, '2025-01-01T11:00:00.000Z'), notification(3)], '2'],
    ['150 unread show 99+', Array.from({ length: 150 }, (_, index) => notification(index + 1)), '99+'],
  ])('%s', async (_case, list, expected) => {
    await renderTrigger({ 'GET /v1/tenant/notifications': () => json(200, { notifications: list }) });
    await waitFor(() => expect(badge()).toBe(expected));
  });

  it('fetches the list again when a notification message arrives, and refreshes the configuration on a configuration update', async () => {
    let list = [notification(1)];
    const { service, realtime } = await renderTrigger({ 'GET /v1/tenant/notifications': () => json(200, { notifications: list }) });
    await waitFor(() => expect(badge()).toBe('1'));
    const configurationReads = service.requestsTo('GET /v1/tenant/configuration').length;

    list = [notification(2), notification(1)];
    const base = { messageId: '0190e000-0000-7000-8000-000000000001', occurredAt: '2025-01-01T12:00:00Z', tenantId: TENANT };
    act(() =>
      realtime.emit({
        type: 'message',
        connectionId: 'rt-1',
        tenantId: TENANT,
        payload: { ...base, kind: 'notification', notificationId: notification(2).id, notificationType: 'job.failed', requiredPermission: 'notifications:read' },
      }),
    );
    await waitFor(() => expect(badge()).toBe('2'));

    act(() =>
      realtime.emit({
        type: 'message',
        connectionId: 'rt-1',
        tenantId: TENANT,
        payload: { ...base, kind: 'update', resourceType: 'configuration', requiredPermission: 'configuration:read' },
      }),
    );
    await waitFor(() => expect(service.requestsTo('GET /v1/tenant/configuration').length).toBe(configurationReads + 1));
  });
});

describe('notification inbox', () => {
  it('marks every unread one read once when it opens (failures ignored), then fetches the list once', async () => {
    const read = new Set<string>();
    const list = [notification(1), notification(2), notification(3, '2025-01-01T11:00:00.000Z')];
    const { service } = await renderTrigger({
      'GET /v1/tenant/notifications': () =>
        json(200, { notifications: list.map((item) => (read.has(item.recipientId) ? { ...item, readAt: '2025-01-01T12:00:00.000Z' } : item)) }),
      'PATCH /v1/tenant/notifications/read': (request) => {
        const { recipientId } = request.body as { recipientId: string };
        if (recipientId === list[1]!.recipientId) return json(500, { code: 'INTERNAL_ERROR', message: 'boom' });
        read.add(recipientId);
        return json(200, { recipientId, readAt: '2025-01-01T12:00:00.000Z' });
      },
    });
    await waitFor(() => expect(badge()).toBe('2'));
    const listReads = service.requestsTo('GET /v1/tenant/notifications').length;

    fireEvent.click(screen.getByTestId('notification-trigger'));
    expect(screen.getByRole('dialog', { name: 'Notifications' })).toBeTruthy();
    await waitFor(() => expect(badge()).toBe('1'));
    const patched = service.requestsTo('PATCH /v1/tenant/notifications/read').map((request) => (request.body as { recipientId: string }).recipientId);
    expect(patched.sort()).toEqual([list[0]!.recipientId, list[1]!.recipientId].sort());
    expect(service.requestsTo('GET /v1/tenant/notifications')).toHaveLength(listReads + 1);
    expect(screen.getAllByTestId('notification-durable-row').map((row) => row.textContent)).toEqual(['Approval 1', 'Approval 2Mark read', 'Approval 3']);

    fireEvent.click(screen.getByRole('button', { name: 'Mark read' }));
    expect(await screen.findByRole('alert')).toBeTruthy();

    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByTestId('notification-trigger'));
  });

  it('shows the empty state with nothing to show', async () => {
    await renderTrigger({ 'GET /v1/tenant/notifications': () => json(200, { notifications: [] }) });
    fireEvent.click(screen.getByTestId('notification-trigger'));
    expect((await screen.findByTestId('notifications-empty')).textContent).toBe('No new notificationsEverything looks quiet for now.');
  });

  it('neither lists nor refreshes anything without notifications:read', async () => {
    const { service, realtime } = await renderTrigger({ 'GET /v1/tenant/notifications': () => json(200, { notifications: [notification(1)] }) }, ['tenant:read']);
    const configurationReads = service.requestsTo('GET /v1/tenant/configuration').length;
    act(() =>
      realtime.emit({
        type: 'message',
        connectionId: 'rt-1',
        tenantId: TENANT,
        payload: {
          messageId: '0190e000-0000-7000-8000-000000000001',
          occurredAt: '2025-01-01T12:00:00Z',
          tenantId: TENANT,
          kind: 'update',
          resourceType: 'configuration',
          requiredPermission: 'configuration:read',
        },
      }),
    );
    expect(service.requestsTo('GET /v1/tenant/notifications')).toEqual([]);
    expect(service.requestsTo('GET /v1/tenant/configuration')).toHaveLength(configurationReads);
    // No hold on the channel: the message above reached nobody.
    expect(registry?.tenants()).toEqual([]);
  });
});
