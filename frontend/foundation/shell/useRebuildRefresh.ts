/**
 * The signed-in runtime's answer to the replica's applied event: every query refreshes only when
 * the replica was rebuilt (a full refresh). Ordinary applied changes are left to the screens'
 * targeted refresh, which refreshes only the queries the changed entities feed.
 */
import type { QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { DENTAL_SYNC_APPLIED_EVENT, type DentalSyncAppliedDetail } from '../../offline/replica/replicaCycle';

export function useRebuildRefresh(queryClient: QueryClient): void {
  useEffect(() => {
    const onApplied = (event: Event) => {
      const detail = (event as CustomEvent<DentalSyncAppliedDetail | undefined>).detail;
      if (detail?.fullRefresh === true) void queryClient.invalidateQueries();
    };
    window.addEventListener(DENTAL_SYNC_APPLIED_EVENT, onApplied);
    return () => window.removeEventListener(DENTAL_SYNC_APPLIED_EVENT, onApplied);
  }, [queryClient]);
}
