/**
 * Test support: a screen as the shell shows it, for a signed-in owner of a
 * fake clinic service, with a stand-in offline runtime (or the one a test
 * gives) and, when given, the replica's state.
 */
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import type { ComponentType } from 'react';
import { vi } from 'vitest';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { replaceReadableCookies } from '../desktop/readableCookies';
import { formatNumber } from '../i18n/formatting';
import { LocaleProvider } from '../i18n/LocaleContext';
import { localeOfConfiguration } from '../i18n/locale';
import { installFakeClinicService, json, type FakeClinicService, type FakeRouteHandler } from '../session/fakeClinicService';
import { createSessionController, type SessionController } from '../session/sessionController';
import { SessionProvider, useSession } from '../session/SessionProvider';
import { feedSessionEvent } from '../session/sessionStateStore';
import { routeById, type Route, type RouteId } from './routeTable';
import type { ScreenProps } from './screenTable';
import type { LogoutPendingOperationsPolicy } from '../../offline/logoutCleanup';
import { DentalReplicaContext, type DentalReplicaValue } from '../../offline/replica/replicaContext';
import { IDLE_RUNNER, SyncEngineContext, type SyncEngineValue } from '../../offline/sync/syncEngineContext';
import { OfflineRuntimeContext, type OfflineRuntimeValue } from '../../offline/runtime/offlineRuntimeContext';

export const TENANT = '11111111-1111-4111-8111-111111111111';
export const OTHER_TENANT = '22222222-2222-4222-8222-222222222222';
export const OWNER_ID = '33333333-3333-4333-8333-333333333333';

export interface HarnessOptions {
  permissions: string[];
  Screen: ComponentType<ScreenProps>;
  routeId: RouteId;
  path: string;
  detailId?: string | null;
  /** A test id the screen shows once it has rendered. */
  shownTestId: string;
  runtime?: OfflineRuntimeValue;
  replica?: DentalReplicaValue | null;
  syncEngine?: SyncEngineValue | null;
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

export function fakeRuntime(notice: LogoutPendingOperationsPolicy | null): OfflineRuntimeValue {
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

function Shown({ options, route, navigate, runtime }: { options: HarnessOptions; route: Route; navigate: (address: string) => void; runtime: OfflineRuntimeValue }) {
  const session = useSession();
  if (session.state.kind !== 'authenticated') return <p data-testid="signed-out">signed out</p>;
  if (!session.permissionsReady || !session.configurationReady) return null;
  const locale = localeOfConfiguration(session.configuration);
  const { Screen } = options;
  return (
    <LocaleProvider value={{ locale, terminology: {} }}>
      <OfflineRuntimeContext.Provider value={runtime}>
        <SyncEngineContext.Provider value={{ engine: options.syncEngine ?? null, runner: IDLE_RUNNER }}>
        <DentalReplicaContext.Provider value={options.replica ?? null}>
          <Screen
            route={route}
            path={options.path}
            query=""
            detailId={options.detailId ?? null}
            can={session.can}
            configuration={session.configuration}
            configurationReady={session.configurationReady}
            configurationUsable
            selectedTenantId={session.selectedTenantId}
            tenantDisplayName="Smile Clinic"
            navigate={navigate}
            formatNumber={(value) => formatNumber(value, locale)}
            locale={locale}
            routeLabel={route.id}
          />
        </DentalReplicaContext.Provider>
        </SyncEngineContext.Provider>
      </OfflineRuntimeContext.Provider>
    </LocaleProvider>
  );
}

/** Renders the screen signed in as the owner and waits until it shows. */
export async function renderScreen(options: HarnessOptions): Promise<Harness> {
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
  const runtime = options.runtime ?? fakeRuntime(options.logoutNotice ?? null);
  const navigate = vi.fn();
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <SessionProvider controller={controller}>
      <QueryClientProvider client={queryClient}>
        <Shown options={options} route={routeById(options.routeId) as Route} navigate={navigate} runtime={runtime} />
      </QueryClientProvider>
    </SessionProvider>,
  );
  await screen.findByTestId(options.shownTestId);
  return { service, controller, runtime, navigate };
}

export function stopScreen(harness: Harness | undefined): void {
  harness?.controller.stop();
  removeFakeHostBridge();
}
