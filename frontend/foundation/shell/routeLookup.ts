/** Which route an address opens. */
import { HOME_ROUTE, ROUTES, type Route } from './routeTable';

/** Boot documents that the desktop host opens count as the home path. */
const BOOT_DOCUMENT_NAMES = ['/desktop.html', '/dental.html'];

/** The path without a trailing "/" ("/" stays); a boot document counts as "/". */
export function normalizePath(path: string): string {
  if (BOOT_DOCUMENT_NAMES.some((name) => path.endsWith(name))) return '/';
  const trimmed = path.replace(/\/+$/, '');
  return trimmed === '' ? '/' : trimmed;
}

/**
 * An exact path match wins; otherwise the route with the longest path
 * (other than "/") of which the path is a sub-path; otherwise none.
 */
export function lookupRoute(path: string, routes: readonly Route[] = ROUTES): Route | null {
  const normalized = normalizePath(path);
  const exact = routes.find((route) => route.path === normalized);
  if (exact) return exact;
  let best: Route | null = null;
  for (const route of routes) {
    if (route.path === '/' || !normalized.startsWith(`${route.path}/`)) continue;
    if (!best || route.path.length > best.path.length) best = route;
  }
  return best;
}

/** The route the screen outlet shows: the path's route, else the home route. */
export function outletRoute(path: string): Route {
  return lookupRoute(path) ?? HOME_ROUTE;
}

/** The record id of a detail path (/patients/{id}) of a list route, or null. */
export function detailIdOf(route: Route, path: string): string | null {
  if (!route.hasDetailPaths) return null;
  const normalized = normalizePath(path);
  const rest = normalized.slice(route.path.length + 1);
  if (!normalized.startsWith(`${route.path}/`) || rest === '' || rest.includes('/')) return null;
  return decodeURIComponent(rest);
}
