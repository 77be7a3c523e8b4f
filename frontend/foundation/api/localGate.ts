/**
 * Requests that must not leave the machine: everything while the client is
 * forced offline or the web view reports no network, and everything outside
 * a short allow-list while the session is a local one. The session layer
 * tells the gate whether the session is local on every change of its state.
 */
import { routePath } from './routes';

/** Method and normalised route (without query) allowed during a local session. */
export const LOCAL_SESSION_ALLOW_LIST: ReadonlyArray<readonly [string, string]> = [
  ['GET', '/v1/auth/session'],
  ['GET', '/v1/auth/memberships'],
  ['POST', '/v1/auth/login'],
  ['GET', '/health'],
];

let forcedOffline = false;
let localSessionActive = false;

/** Set by the signed-in runtime from the web view's online and offline events. */
export function setForcedOffline(flag: boolean): void {
  forcedOffline = flag;
}

export function isForcedOffline(): boolean {
  return forcedOffline;
}

/** Set by the session state store whenever the session becomes or stops being a local one. */
export function setLocalSessionActive(flag: boolean): void {
  localSessionActive = flag;
}

export function isAllowedDuringLocalSession(method: string, normalizedRoute: string): boolean {
  const upper = method.toUpperCase();
  const path = routePath(normalizedRoute);
  return LOCAL_SESSION_ALLOW_LIST.some(([allowedMethod, allowedPath]) => allowedMethod === upper && allowedPath === path);
}

function webViewReportsNoNetwork(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

/** True when the request must be refused without reaching the host. */
export function isRefusedByLocalGate(method: string, normalizedRoute: string): boolean {
  if (forcedOffline || webViewReportsNoNetwork()) return true;
  return localSessionActive && !isAllowedDuringLocalSession(method, normalizedRoute);
}
