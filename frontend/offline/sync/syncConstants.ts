/** The sync engine's fixed numbers. */
export const SYNC_PUSH_BATCH_SIZE = 100;
/** The most operations the push request format allows. */
export const SYNC_PUSH_BATCH_MAX = 500;
export const SYNC_BACKOFF_BASE_MS = 1000;
export const SYNC_BACKOFF_CEILING_MS = 300_000;
export const SYNC_MIN_RETRY_DELAY_MS = 500;
export const SYNC_PERIODIC_INTERVAL_MS = 60_000;
export const SYNC_PUSH_ROUNDS = 3;
export const SYNC_LEASE_RENEWAL_MARGIN_MS = 86_400_000;
export const SYNC_LOCK_PREFIX = 'n6-sync-';


export function syncLockName(scopeKey: string): string {
  return `${SYNC_LOCK_PREFIX}${scopeKey}`;
}
