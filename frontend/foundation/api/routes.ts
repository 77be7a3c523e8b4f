/** Clinic-service routes: versioning and absolute addresses. */
import { buildConfig } from '../config/buildConfig';

/**
 * "/v1/…", "/v1" and "/health…" stay as given; any other route gets "/v1"
 * in front (with a "/" between when the route has none).
 */
export function normalizeRoute(route: string): string {
  if (route.startsWith('/v1/') || route === '/v1' || route.startsWith('/health')) return route;
  return route.startsWith('/') ? `/v1${route}` : `/v1/${route}`;
}

/** The route's path without its query or fragment. */
export function routePath(route: string): string {
  const end = route.search(/[?#]/);
  return end === -1 ? route : route.slice(0, end);
}

/** The API base URL followed by the normalised route. */
export function absoluteUrl(route: string, apiBaseUrl: string = buildConfig().apiBaseUrl): string {
  return `${apiBaseUrl.replace(/\/+$/, '')}${normalizeRoute(route)}`;
}
