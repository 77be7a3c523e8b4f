/**
 * The two signals that the service no longer accepts this session: the
 * client's own window event (a 401 on a call that does not allow it) and
 * the host's event (the host dropped a stored session after a 401). Each
 * names, when the host reported it, the session epoch under which the
 * refused request was sent: a 401 that answers a request of an older
 * session says nothing about the session that replaced it.
 */
import { z } from 'zod';
import { listenHost } from '../desktop/bridge';
import { AUTH_UNAUTHORIZED_EVENT, dispatchWindowEvent, onWindowEvent, type UnauthorizedDetail } from '../events/windowEvents';

/** The host's event (a host event, not a window event). */
export const HOST_AUTH_UNAUTHORIZED_EVENT = 'n6:auth-unauthorized';

export const SessionEpochSchema = z.number().int().nonnegative();

/** The part of either signal's payload that names the epoch; older hosts send none. */
const EpochPayloadSchema = z.object({ sessionEpoch: SessionEpochSchema });

export interface UnauthorizedSignal {
  source: 'client' | 'host';
  sessionEpoch?: number;
}

/** The epoch a signal's payload names; anything else (nothing, null, a malformed value) names none. */
function epochOf(payload: unknown): number | undefined {
  const parsed = EpochPayloadSchema.safeParse(payload);
  return parsed.success ? parsed.data.sessionEpoch : undefined;
}

function signal(source: UnauthorizedSignal['source'], sessionEpoch: number | undefined): UnauthorizedSignal {
  return sessionEpoch === undefined ? { source } : { source, sessionEpoch };
}

export function dispatchUnauthorized(detail: UnauthorizedDetail): void {
  dispatchWindowEvent(AUTH_UNAUTHORIZED_EVENT, detail);
}

/** Calls `handler` on either signal; returns the function that stops listening. */
export function subscribeToUnauthorized(handler: (signal: UnauthorizedSignal) => void): () => void {
  const stopWindow = onWindowEvent(AUTH_UNAUTHORIZED_EVENT, (detail) => handler(signal('client', epochOf(detail))));
  let stopped = false;
  let unlistenHost: (() => void) | undefined;
  listenHost(HOST_AUTH_UNAUTHORIZED_EVENT, (payload) => handler(signal('host', epochOf(payload))))
    .then((unlisten) => {
      if (stopped) unlisten();
      else unlistenHost = unlisten;
    })
    .catch(() => undefined);
  return () => {
    stopped = true;
    stopWindow();
    unlistenHost?.();
  };
}
