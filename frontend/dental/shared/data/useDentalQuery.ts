/**
 * One clinic read as a query: the read path (replica, network, cached copy)
 * under a dental query key, run also while offline, with the screen state its
 * outcome produces and the last-sync badge.
 */
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import type { ClinicDataAccess } from './clinicDataAccess';
import { dentalCacheKey, readDentalQuery, type DentalReadMeta, type DentalReadResult } from '../../../offline/replica/dentalReadPath';
import type { DentalQueryKey } from './dentalQueryKeys';
import { dentalReadView, lastSyncBadge, type DentalReadView } from './readOutcome';

export interface DentalQueryInput<T> {
  access: ClinicDataAccess;
  queryKey: DentalQueryKey;
  fetch: () => Promise<T>;
  local: () => Promise<T>;
  staleTime: number;
  enabled?: boolean;
  /** Lists keep showing their previous answer while the next one loads. */
  keepPrevious?: boolean;
}

export interface DentalQueryState<T> {
  data: T | undefined;
  meta: DentalReadMeta | null;
  view: DentalReadView;
  badge: { show: boolean; syncedAt: string | null };
  /** A new answer is on its way while an earlier one is shown. */
  refreshing: boolean;
  /** What is shown is the previous key's answer, kept while this key's loads. */
  placeholder: boolean;
  retry: () => void;
}

export function useDentalQuery<T>(input: DentalQueryInput<T>): DentalQueryState<T> {
  const { access, queryKey, fetch, local } = input;
  const query = useQuery<DentalReadResult<T>>({
    queryKey: [...queryKey],
    queryFn: () => readDentalQuery({ cacheKey: dentalCacheKey(queryKey), fetch, local }, access.readEnvironment),
    enabled: (input.enabled ?? true) && access.localReadsEnabled && access.tenantId !== null,
    staleTime: input.staleTime,
    networkMode: 'always',
    ...(input.keepPrevious ? { placeholderData: keepPreviousData } : {}),
  });
  // A read that failed is tried again when the network comes or goes: the other source may answer.
  const online = useRef(access.online);
  const { error, refetch } = query;
  useEffect(() => {
    if (online.current === access.online) return;
    online.current = access.online;
    if (error) void refetch();
  }, [access.online, error, refetch]);
  const data = query.data?.data;
  const meta = query.data?.meta ?? null;
  const view = dentalReadView({ loading: query.isPending || (query.isFetching && data === undefined), error: query.error, hasData: data !== undefined });
  return {
    data,
    meta,
    view,
    badge: lastSyncBadge(access.online, meta),
    refreshing: query.isFetching && data !== undefined,
    placeholder: query.isPlaceholderData,
    retry: () => void query.refetch(),
  };
}
