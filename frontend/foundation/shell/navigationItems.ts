/** The routes the shell offers, with their labels. */
import type { Locale } from '../i18n/locale';
import type { Terminology } from '../i18n/terminology';
import { translate } from '../i18n/translate';
import type { Permission } from '../permissions/permissionStrings';
import { isRouteOn, shellRouteList } from './moduleSwitch';
import { ROUTES, routeById, type Route } from './routeTable';

type Configuration = Readonly<Record<string, unknown>> | null | undefined;

export interface NavigationItem {
  route: Route;
  label: string;
}

/**
 * The permitted routes that are on (a route named in the shell route list is
 * on whatever its module), in the list's order when there is one, else in
 * table order.
 */
export function navigationRoutes(can: (permission: Permission) => boolean, configuration: Configuration): Route[] {
  const listed = shellRouteList(configuration);
  if (listed) {
    const routes: Route[] = [];
    for (const id of listed) {
      const route = routeById(id);
      if (route && can(route.permission) && !routes.includes(route)) routes.push(route);
    }
    return routes;
  }
  return ROUTES.filter((route) => can(route.permission) && isRouteOn(route, configuration));
}

export function navigationItems(
  can: (permission: Permission) => boolean,
  configuration: Configuration,
  locale: Locale,
  terminology: Terminology,
): NavigationItem[] {
  return navigationRoutes(can, configuration).map((route) => ({
    route,
    label: translate(route.labelKey, { locale, terminology }),
  }));
}

export const MAX_PRIMARY_BOTTOM_ITEMS = 3;

/** Every item when the configuration has a shell route list; otherwise the primary ones, at most three. */
export function bottomNavigationItems<T extends { route: Route }>(items: readonly T[], configuration: Configuration): T[] {
  if (shellRouteList(configuration)) return [...items];
  return items.filter((item) => item.route.primary).slice(0, MAX_PRIMARY_BOTTOM_ITEMS);
}
