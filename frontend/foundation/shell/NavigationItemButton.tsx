import { NAV_ICON_SIZE, NAV_ICON_STROKE, ROUTE_ICONS } from './routeIcons';
import type { NavigationItem } from './navigationItems';

/** One navigation item: its route's icon and label; current when its route is open. */
export function NavigationItemButton({
  item,
  current,
  showLabelAsTooltip,
  onOpen,
  onPreload,
}: {
  item: NavigationItem;
  current: boolean;
  showLabelAsTooltip: boolean;
  onOpen: () => void;
  onPreload: () => void;
}) {
  const Icon = ROUTE_ICONS[item.route.id];
  return (
    <button
      type="button"
      className="n6-nav-item"
      data-testid={`nav-item-${item.route.id}`}
      data-route-id={item.route.id}
      aria-current={current ? 'page' : undefined}
      title={showLabelAsTooltip ? item.label : undefined}
      aria-label={showLabelAsTooltip ? item.label : undefined}
      onClick={onOpen}
      onMouseEnter={onPreload}
      onFocus={onPreload}
    >
      <Icon size={NAV_ICON_SIZE} strokeWidth={NAV_ICON_STROKE} aria-hidden="true" />
      <span className="n6-nav-item-label">{item.label}</span>
    </button>
  );
}
