/**
 * Test support: the settings screen as the shell shows it, for a signed-in
 * user of a fake clinic service, with a stand-in offline runtime.
 */
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import { vi } from 'vitest';
import { removeFakeHostBridge } from '../../foundation/desktop/fakeHostBridge';
import { replaceReadableCookies } from '../../foundation/desktop/readableCookies';
import { formatNumber } from '../../foundation/i18n/formatting';
import { LocaleProvider } from '../../foundation/i18n/LocaleContext';
import { localeOfConfiguration } from '../../foundation/i18n/locale';
import { installFakeClinicService, json, type FakeClinicService, type FakeRouteHandler } from '../../foundation/session/fakeClinicService';
import { createSessionController, type SessionController } from '../../foundation/session/sessionController';
import { SessionProvider, useSession } from '../../foundation/session/SessionProvider';
import { feedSessionEvent } from '../../foundation/session/sessionStateStore';
import { routeById, type Route } from '../../foundation/shell/routeTable';
import type { LogoutPendingOperationsPolicy } from '../../offline/logoutCleanup';
import { OfflineRuntimeContext, type OfflineRuntimeValue } from '../../offline/runtime/offlineRuntimeContext';
import SettingsScreen from './SettingsScreen';

export const TENANT = '11111111-1111-4111-8111-111111111111';
export const OTHER_TENANT = '22222222-2222-4222-8222-222222222222';
export const OWNER_ID = '33333333-3333-4333-8333-333333333333';

export interface HarnessOptions {
  permissions: string[];
  configuration?: Record<string, unknown>;
  memberships?: number;
  routes?: Record<string, FakeRouteHandler>;
  logoutNotice?: LogoutPendingOperationsPolicy | null;
}

export interface Harness {
  service: FakeClinicService;
  controller: SessionController;
  runtime: OfflineRuntimeValue;
  navigate: ReturnType<typeof vi.fn>;
}

const MEMBERSHIPS = [
  { membershipId: 'm1', tenantId: TENANT, tenantSlug: 'clinic', tenantDisplayName: 'Smile Clinic', role: 'owner' },
  { membershipId: 'm2', tenantId: OTHER_TENANT, tenantSlug: 'second', tenantDisplayName: 'Second Clinic', role: 'viewer' },
];

function fakeRuntime(notice: LogoutPendingOperationsPolicy | null): OfflineRuntimeValue {
  return {
    handle: null,
    scopeKey: null,
    openError: null,
    activateKey: vi.fn(),
    localState: null,
    pendingLossMessage: null,
    logoutNotice: null,
    refreshLocalState: vi.fn(async () => undefined),
    acknowledgeLogoutNotice: vi.fn(),
    runLogoutCleanup: vi.fn(async () => notice),
  };
}

function Shown({ route, navigate, runtime }: { route: Route; navigate: (address: string) => void; runtime: OfflineRuntimeValue }) {
  const session = useSession();
  if (session.state.kind !== 'authenticated') return <p data-testid="signed-out">signed out</p>;
  if (!session.permissionsReady || !session.configurationReady) return null;
  const locale = localeOfConfiguration(session.configuration);
  return (
    <LocaleProvider value={{ locale, terminology: {} }}>
      <OfflineRuntimeContext.Provider value={runtime}>
        <SettingsScreen
          route={route}
          path="/settings"
          query=""
          detailId={null}
          can={session.can}
          configuration={session.configuration}
          configurationReady={session.configurationReady}
          configurationUsable
          selectedTenantId={session.selectedTenantId}
          tenantDisplayName="Smile Clinic"
          navigate={navigate}
          formatNumber={(value) => formatNumber(value, locale)}
          locale={locale}
          routeLabel="Settings"
        />
      </OfflineRuntimeContext.Provider>
    </LocaleProvider>
  );
}

/** Renders the screen signed in as the owner and waits until it shows. */
export async function renderSettings(options: HarnessOptions): Promise<Harness> {
  localStorage.clear();
  localStorage.setItem('n6.locale', 'en');
  replaceReadableCookies({});
  feedSessionEvent('reset');
  const service = installFakeClinicService({
    'GET /v1/auth/session': () => json(200, { userId: OWNER_ID, email: 'owner@clinic.test', displayName: 'Dana Owner', hasPasswordIdentity: true }),
    'GET /v1/auth/memberships': () => json(200, { memberships: MEMBERSHIPS.slice(0, options.memberships ?? 1), hasMore: false }),
    'GET /v1/tenant/permissions': () => json(200, { permissions: options.permissions }),
    'GET /v1/tenant/configuration': () =>
      json(200, { values: { 'features.modules.dentalClinical': true, 'locale.code': 'en', 'locale.timezone': 'UTC', ...options.configuration }, versionNumber: 1 }),
    'GET /v1/tenant/branches': () => json(200, { branches: [] }),
    'GET /v1/tenant/context': () => json(200, { activeSupportSessions: [] }),
    'GET /v1/auth/login-history': () => json(200, { entries: [] }),
    'POST /v1/auth/logout': () => json(204),
    ...options.routes,
  });
  service.hostSession = { hasSession: true, hasCsrf: true };
  const controller = createSessionController();
  const runtime = fakeRuntime(options.logoutNotice ?? null);
  const navigate = vi.fn();
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <SessionProvider controller={controller}>
      <QueryClientProvider client={queryClient}>
        <Shown route={routeById('settings') as Route} navigate={navigate} runtime={runtime} />
      </QueryClientProvider>
    </SessionProvider>,
  );
  await screen.findByTestId('dental-settings');
  return { service, controller, runtime, navigate };
}

export function stopSettings(harness: Harness | undefined): void {
  harness?.controller.stop();
  removeFakeHostBridge();
}
