/** Exponential back-off with jitter: 0.5–1 s, 1–2 s, 2–4 s … up to 2.5–5 minutes. */
import { SYNC_BACKOFF_BASE_MS, SYNC_BACKOFF_CEILING_MS, SYNC_MIN_RETRY_DELAY_MS } from './syncConstants';

/** The delay before the retry that follows `attempt` earlier consecutive failures; `random` is uniform in [0, 1). */
export function retryDelayMs(attempt: number, random: () => number): number {
  const base = Math.min(SYNC_BACKOFF_CEILING_MS, SYNC_BACKOFF_BASE_MS * 2 ** attempt);
  return Math.max(SYNC_MIN_RETRY_DELAY_MS, Math.round(base * (0.5 + random() / 2)));
}
