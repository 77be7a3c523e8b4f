import { useTranslate } from '../i18n/LocaleContext';
import { NavigationItemButton } from './NavigationItemButton';
import type { NavigationItem } from './navigationItems';
import type { RouteId } from './routeTable';

export function BottomNavigation({
  items,
  currentRouteId,
  onOpen,
  onPreload,
}: {
  items: readonly NavigationItem[];
  currentRouteId: RouteId | null;
  onOpen: (item: NavigationItem) => void;
  onPreload: (item: NavigationItem) => void;
}) {
  const t = useTranslate();
  if (items.length === 0) return null;
  return (
    <nav className="n6-bottom-nav" data-testid="app-bottom-nav" aria-label={t('nav.primary')}>
      {items.map((item) => (
        <NavigationItemButton
          key={item.route.id}
          item={item}
          current={item.route.id === currentRouteId}
          showLabelAsTooltip={false}
          onOpen={() => onOpen(item)}
          onPreload={() => onPreload(item)}
        />
      ))}
    </nav>
  );
}
