/** The reconnect back-off of a realtime entry: 1 s, doubled after each wait, at most 30 s. */
export const REALTIME_BACKOFF_INITIAL_MS = 1000;
export const REALTIME_BACKOFF_MULTIPLIER = 2;
export const REALTIME_BACKOFF_CEILING_MS = 30_000;

/** The delay to use after `current`. */
export function nextRealtimeBackoff(current: number): number {
  return Math.min(current * REALTIME_BACKOFF_MULTIPLIER, REALTIME_BACKOFF_CEILING_MS);
}

/** The close code with which the service ends a channel whose session ended; never retried. */
export const SESSION_ENDED_CLOSE_CODE = 4401;
