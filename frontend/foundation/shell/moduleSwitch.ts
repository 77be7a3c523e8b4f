/** Whether a configuration turns a route's module on, and the shell route list. */
import { DENTAL_MODULE_KEY, type Route } from './routeTable';

type Configuration = Readonly<Record<string, unknown>> | null | undefined;

export const SHELL_ROUTE_IDS_KEY = 'navigation.shellRouteIds';

/**
 * A route without a module key is on. The dental module is on only when its
 * value is exactly true; every other module unless its value is exactly
 * false. Without any configuration a route with a module key is off.
 */
export function isRouteModuleOn(route: Pick<Route, 'moduleKey'>, configuration: Configuration): boolean {
  if (!route.moduleKey) return true;
  if (!configuration || Object.keys(configuration).length === 0) return false;
  const value = configuration[route.moduleKey];
  return route.moduleKey === DENTAL_MODULE_KEY ? value === true : value !== false;
}

/** `navigation.shellRouteIds` when it is a non-empty list of texts, else null. */
export function shellRouteList(configuration: Configuration): readonly string[] | null {
  const value = configuration?.[SHELL_ROUTE_IDS_KEY];
  if (!Array.isArray(value) || value.length === 0 || !value.every((id) => typeof id === 'string')) return null;
  return value as string[];
}

/** A route is on when its module is on, or when the shell route list names it. */
export function isRouteOn(route: Pick<Route, 'id' | 'moduleKey'>, configuration: Configuration): boolean {
  return (shellRouteList(configuration)?.includes(route.id) ?? false) || isRouteModuleOn(route, configuration);
}
