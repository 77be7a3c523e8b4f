/**
 * The query cache policy of the signed-in runtime: how long reads are kept
 * and fresh, when they are refetched and retried.
 */
import { QueryClient } from '@tanstack/react-query';
import { INVALID_RESPONSE_CODE, isApiError, REQUEST_REFUSED_CODE } from '../api/apiError';

/** Entries unused for this long are dropped. */
export const QUERY_GC_TIME_MS = 30 * 60 * 1000;

/** Stale times by data category; data without one is stale at once. */
export const DIRECTORY_STALE_TIME_MS = 60_000;
export const DETAIL_STALE_TIME_MS = 30_000;
export const DASHBOARD_STALE_TIME_MS = 15_000;
export const FINANCIAL_STALE_TIME_MS = 20_000;
export const INVENTORY_STALE_TIME_MS = 20_000;

export const MAX_QUERY_RETRIES = 3;
export const DENTAL_OFFLINE_NOT_SYNCED = 'DENTAL_OFFLINE_NOT_SYNCED';

/** 4xx statuses that are worth retrying. */
const RETRYABLE_CLIENT_STATUSES: ReadonlySet<number> = new Set([408, 425, 429]);

/** Errors that come out the same however often the read is sent: the host refuses it, or the answer cannot be read. */
const NEVER_RETRIED_CODES: ReadonlySet<string> = new Set([REQUEST_REFUSED_CODE, INVALID_RESPONSE_CODE]);

function saysReplicaNotSynced(error: unknown): boolean {
  if (isApiError(error) && error.code === DENTAL_OFFLINE_NOT_SYNCED) return true;
  return error instanceof Error && error.message.startsWith(DENTAL_OFFLINE_NOT_SYNCED);
}

/**
 * Whether a failed read is tried again; `failureCount` is the number of
 * failures before this one (TanStack's convention).
 */
export function shouldRetryQuery(failureCount: number, error: unknown): boolean {
  if (failureCount >= MAX_QUERY_RETRIES) return false;
  if (saysReplicaNotSynced(error)) return false;
  if (isApiError(error) && error.code !== null && NEVER_RETRIED_CODES.has(error.code)) return false;
  if (isApiError(error) && error.status >= 400 && error.status <= 499) {
    return RETRYABLE_CLIENT_STATUSES.has(error.status);
  }
  return true;
}

/** Delay before retry n (from 0): min(400 · 2^n, 1600) ms. */
export function queryRetryDelay(retryIndex: number): number {
  return Math.min(400 * 2 ** retryIndex, 1600);
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        gcTime: QUERY_GC_TIME_MS,
        staleTime: 0,
        refetchOnWindowFocus: true,
        refetchOnReconnect: true,
        networkMode: 'online',
        retry: shouldRetryQuery,
        retryDelay: queryRetryDelay,
      },
      mutations: { retry: false },
    },
  });
}

/** Returns a function to call with each selected tenant; the whole cache is cleared when it changes. */
export function clearCacheOnTenantChange(queryClient: QueryClient): (tenantId: string | null) => void {
  let previous: string | null | undefined;
  return (tenantId) => {
    if (previous !== undefined && previous !== tenantId) queryClient.clear();
    previous = tenantId;
  };
}
