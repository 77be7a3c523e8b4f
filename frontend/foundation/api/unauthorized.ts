/**
 * The two signals that the service no longer accepts this session: the
 * client's own window event (a 401 on a call that does not allow it) and
 * the host's event (the host dropped a stored session after a 401).
 */
import { listenHost } from '../desktop/bridge';

export const AUTH_UNAUTHORIZED_EVENT = 'auth:unauthorized';
export const HOST_AUTH_UNAUTHORIZED_EVENT = 'n6:auth-unauthorized';

export interface UnauthorizedDetail {
  route: string;
  method: string;
  requestId: string;
}

export function dispatchUnauthorized(detail: UnauthorizedDetail): void {
  window.dispatchEvent(new CustomEvent<UnauthorizedDetail>(AUTH_UNAUTHORIZED_EVENT, { detail }));
}

/** Calls `handler` on either signal; returns the function that stops listening. */
export function subscribeToUnauthorized(handler: (source: 'client' | 'host') => void): () => void {
  const onWindowEvent = () => handler('client');
  window.addEventListener(AUTH_UNAUTHORIZED_EVENT, onWindowEvent);
  let stopped = false;
  let unlistenHost: (() => void) | undefined;
  listenHost(HOST_AUTH_UNAUTHORIZED_EVENT, () => handler('host'))
    .then((unlisten) => {
      if (stopped) unlisten();
      else unlistenHost = unlisten;
    })
    .catch(() => undefined);
  return () => {
    stopped = true;
    window.removeEventListener(AUTH_UNAUTHORIZED_EVENT, onWindowEvent);
    unlistenHost?.();
  };
}
