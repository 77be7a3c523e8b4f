import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { useTranslate } from '../i18n/LocaleContext';
import { NavigationItemButton } from './NavigationItemButton';
import type { NavigationItem } from './navigationItems';
import type { RouteId } from './routeTable';

export const MAIN_NAVIGATION_ID = 'app-main-navigation';

/** The side navigation; in the desktop layout it can collapse to icons. */
export function SideNavigation({
  items,
  currentRouteId,
  desktop,
  collapsed,
  onToggleCollapsed,
  onOpen,
  onPreload,
}: {
  items: readonly NavigationItem[];
  currentRouteId: RouteId | null;
  desktop: boolean;
  collapsed: boolean;
  onToggleCollapsed: () => void;
  onOpen: (item: NavigationItem) => void;
  onPreload: (item: NavigationItem) => void;
}) {
  const t = useTranslate();
  const ToggleIcon = collapsed ? PanelLeftOpen : PanelLeftClose;
  return (
    <aside className="n6-sidenav" data-testid="app-sidenav">
      {desktop && (
        <button
          type="button"
          className="n6-sidenav-toggle"
          data-testid="sidebar-collapse-toggle"
          aria-controls={MAIN_NAVIGATION_ID}
          aria-expanded={!collapsed}
          aria-label={collapsed ? t('nav.openMenu') : t('nav.closeMenu')}
          title={collapsed ? t('nav.openMenu') : t('nav.closeMenu')}
          onClick={onToggleCollapsed}
        >
          <ToggleIcon size={20} strokeWidth={1.75} aria-hidden="true" className="n6-flip-rtl" />
        </button>
      )}
      <nav id={MAIN_NAVIGATION_ID} data-testid={MAIN_NAVIGATION_ID} aria-label={t('a11y.mainNavigation')}>
        <ul className="n6-nav-list">
          {items.map((item) => (
            <li key={item.route.id}>
              <NavigationItemButton
                item={item}
                current={item.route.id === currentRouteId}
                showLabelAsTooltip={desktop && collapsed}
                onOpen={() => onOpen(item)}
                onPreload={() => onPreload(item)}
              />
            </li>
          ))}
        </ul>
      </nav>
    </aside>
  );
}
