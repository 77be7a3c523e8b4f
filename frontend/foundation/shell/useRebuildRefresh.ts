/**
 * The signed-in runtime's answer to the replica's applied event: every query refreshes only when
 * the replica was rebuilt (a full refresh). Ordinary applied changes are left to the screens'
 * targeted refresh, which refreshes only the queries the changed entities feed.
 */
import type { QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { DENTAL_SYNC_APPLIED_EVENT, onWindowEvent } from '../events/windowEvents';

export function useRebuildRefresh(queryClient: QueryClient): void {
  useEffect(() => {
    return onWindowEvent(DENTAL_SYNC_APPLIED_EVENT, (detail) => {
      if (detail?.fullRefresh === true) void queryClient.invalidateQueries();
    });
  }, [queryClient]);
}
