import { useEffect, useMemo, useState } from 'react';
import { useMarkAppActive } from '../app/appActiveMarker';
import { useLocale, useTranslate } from '../i18n/LocaleContext';
import { useSession } from '../session/SessionProvider';
import { brandImages } from '../theme/brandImages';
import { useApiVersionSupported } from './apiVersionCheck';
import { navigate, useAppLocation } from './appLocation';
import { BottomNavigation } from './BottomNavigation';
import { deferUntilIdle } from './idleDeferral';
import { bottomNavigationItems, navigationItems, type NavigationItem } from './navigationItems';
import { outletRoute } from './routeLookup';
import { DENTAL_MODULE_KEY } from './routeTable';
import { RuntimeBanners } from './RuntimeBanners';
import { ScreenOutlet } from './ScreenOutlet';
import { preloadScreen } from './screenTable';
import { SideNavigation } from './SideNavigation';
import { SupportAccessBanner } from './SupportAccessBanner';
import { TopBar } from './TopBar';
import { useMediaQuery } from './useMediaQuery';
import { useOnline } from './useOnline';
import './shell.css';

export const DESKTOP_LAYOUT_QUERY = '(min-width: 48rem)';

/** The shell frame: banners, brand, top bar, side navigation, content, bottom navigation. */
export function AppShell() {
  useMarkAppActive();
  const t = useTranslate();
  const { locale, terminology } = useLocale();
  const session = useSession();
  const location = useAppLocation();
  const online = useOnline();
  const desktop = useMediaQuery(DESKTOP_LAYOUT_QUERY);
  const [collapsed, setCollapsed] = useState(false);
  const { can, configuration, selectedTenantId, state } = session;
  const dentalTenant = configuration[DENTAL_MODULE_KEY] === true;

  const items = useMemo(
    () => navigationItems(can, configuration, locale, terminology),
    [can, configuration, locale, terminology],
  );
  const bottomItems = useMemo(() => bottomNavigationItems(items, configuration), [items, configuration]);
  const currentRouteId = outletRoute(location.path).id;
  const userId = state.kind === 'authenticated' ? state.user.userId : null;
  const tenantDisplayName =
    state.kind === 'authenticated'
      ? (state.memberships.find((membership) => membership.tenantId === selectedTenantId)?.tenantDisplayName ?? null)
      : null;
  const apiVersionSupported = useApiVersionSupported(online, selectedTenantId, userId);

  useEffect(
    () =>
      deferUntilIdle(() => {
        preloadScreen('dashboard', dentalTenant);
        if (dentalTenant) preloadScreen('patients', true);
      }),
    [dentalTenant],
  );

  const open = (item: NavigationItem) => navigate(item.route.path);
  const preload = (item: NavigationItem) => preloadScreen(item.route.id, dentalTenant);
  const collapsedHere = desktop && collapsed;

  return (
    <div className="n6-shell" data-testid="app-shell" data-layout={desktop ? 'desktop' : 'phone'} data-sidebar-collapsed={collapsedHere ? 'true' : 'false'}>
      <a className="n6-skip-link" href="#main-content">
        {t('a11y.skipToContent')}
      </a>
      <div className="n6-shell-top-banners">
        <RuntimeBanners apiVersionSupported={apiVersionSupported} />
        <SupportAccessBanner />
      </div>
      {desktop && (
        <div className="n6-shell-brand">
          <img src={brandImages('light').mark} alt="" width={32} height={32} />
          {!collapsedHere && <span className="n6-shell-brand-name">N6 Dental</span>}
        </div>
      )}
      <TopBar
        desktop={desktop}
        tenantDisplayName={tenantDisplayName}
        showNotifications={can('notifications:read') && selectedTenantId !== null}
      />
      <SideNavigation
        items={items}
        currentRouteId={currentRouteId}
        desktop={desktop}
        collapsed={collapsedHere}
        onToggleCollapsed={() => setCollapsed((value) => !value)}
        onOpen={open}
        onPreload={preload}
      />
      <main id="main-content" className="n6-shell-content" tabIndex={-1}>
        <ScreenOutlet />
      </main>
      <BottomNavigation items={bottomItems} currentRouteId={currentRouteId} onOpen={open} onPreload={preload} />
    </div>
  );
}
