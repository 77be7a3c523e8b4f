import { Suspense, type ReactNode } from 'react';
import { formatNumber } from '../i18n/formatting';
import { useLocale, useTranslate } from '../i18n/LocaleContext';
import { useSession } from '../session/SessionProvider';
import { navigate, useAppLocation } from './appLocation';
import { isRouteOn } from './moduleSwitch';
import { detailIdOf, outletRoute } from './routeLookup';
import { DENTAL_MODULE_KEY, type RouteId } from './routeTable';
import { ScreenErrorBoundary } from './ScreenErrorBoundary';
import { GenericSkeleton, LazyScreenFallback, ListSkeleton, TableSkeleton } from './ScreenSkeletons';
import { PermissionDenied, RoutePlaceholder } from './ScreenStates';
import { lazyScreen, screenLoaderFor, type ScreenProps } from './screenTable';
import { configurationUsable, permissionsUsable } from './usableWorkspace';

/** The dental lists have their own skeleton while permissions are not yet usable. */
const LIST_SKELETON_ROUTES: ReadonlySet<RouteId> = new Set(['patients', 'doctors', 'materials', 'appointments']);

interface ConfigurationReadiness {
  ready: boolean;
  usable: boolean;
}

/** What some routes show before their screen, until the configuration allows it. */
const PRE_SCREEN_SKELETONS: Partial<Record<RouteId, (readiness: ConfigurationReadiness) => ReactNode>> = {
  dashboard: ({ ready, usable }) => (ready || usable ? null : <GenericSkeletonWithId testId="dashboard-config-skeleton" />),
  expenses: ({ ready }) => (ready ? null : <TableSkeleton rows={6} columns={4} testId="expenses-config-skeleton" />),
};

function GenericSkeletonWithId({ testId }: { testId: string }) {
  return (
    <div data-testid={testId}>
      <GenericSkeleton />
    </div>
  );
}

/** The current route's screen, or what stands in for it. */
export function ScreenOutlet() {
  const t = useTranslate();
  const { locale } = useLocale();
  const session = useSession();
  const location = useAppLocation();
  const route = outletRoute(location.path);

  if (!permissionsUsable(session)) {
    return LIST_SKELETON_ROUTES.has(route.id) ? <ListSkeleton testId={`${route.id}-skeleton`} /> : <GenericSkeleton />;
  }
  if (!session.can(route.permission) || (session.configurationReady && !isRouteOn(route, session.configuration))) {
    return <PermissionDenied />;
  }

  const readiness = { ready: session.configurationReady, usable: configurationUsable(session) };
  const preScreen = PRE_SCREEN_SKELETONS[route.id]?.(readiness);
  if (preScreen) return <>{preScreen}</>;

  const detailId = detailIdOf(route, location.path);
  const dentalTenant = session.configuration[DENTAL_MODULE_KEY] === true;
  const loader = screenLoaderFor(route.id, dentalTenant, detailId !== null);
  const routeLabel = t(route.labelKey);
  if (!loader) return <RoutePlaceholder label={routeLabel} />;

  const membership =
    session.state.kind === 'authenticated'
      ? session.state.memberships.find((candidate) => candidate.tenantId === session.selectedTenantId)
      : undefined;
  const props: ScreenProps = {
    route,
    path: location.path,
    query: location.query,
    detailId,
    can: session.can,
    configuration: session.configuration,
    configurationReady: session.configurationReady,
    configurationUsable: readiness.usable,
    selectedTenantId: session.selectedTenantId,
    tenantDisplayName: membership?.tenantDisplayName ?? null,
    navigate,
    formatNumber: (value) => formatNumber(value, locale),
    locale,
    routeLabel,
  };
  const Screen = lazyScreen(loader);
  return (
    <ScreenErrorBoundary key={route.id}>
      <Suspense fallback={<LazyScreenFallback />}>
        <Screen {...props} />
      </Suspense>
    </ScreenErrorBoundary>
  );
}
