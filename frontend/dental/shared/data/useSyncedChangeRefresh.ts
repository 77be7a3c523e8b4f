/**
 * Refreshes the clinic screens' active queries after the replica applied changes pulled from the
 * service: only the queries the changed entities feed. A rebuild of the replica (a full refresh) is
 * left to the signed-in runtime, which refreshes every query then.
 */
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { DENTAL_SYNC_APPLIED_EVENT, onWindowEvent, type DentalSyncAppliedDetail } from '../../../foundation/events/windowEvents';
import { dentalKeys, type DentalQueryKey } from './dentalQueryKeys';
import { CLINIC_AREAS } from '../../areas';
import { collapseRefreshes, refreshesAfterPulledChangeIn, type PulledChange } from './dentalRefreshes';

/** The prefixes the registered clinic areas refresh after a pulled change. */
export function refreshesAfterPulledChange(tenant: string, change: PulledChange): DentalQueryKey[] {
  return refreshesAfterPulledChangeIn(CLINIC_AREAS, tenant, change);
}

export function refreshesForApplied(tenant: string, detail: DentalSyncAppliedDetail): DentalQueryKey[] {
  if (detail.fullRefresh) return [dentalKeys.all(tenant)];
  const byChange = detail.changes.flatMap((change) => refreshesAfterPulledChange(tenant, change));
  // Types changed without a summary (a clean-up of provisional rows) refresh their lists.
  const summarised = new Set(detail.changes.map((change) => change.entityType));
  const byType = detail.entityTypes
    .filter((type) => !summarised.has(type))
    .flatMap((entityType) => refreshesAfterPulledChange(tenant, { entityType, entityId: '', patientId: null, materialId: null }).filter((key) => !key.includes('')));
  return collapseRefreshes([...byChange, ...byType]);
}

export function refreshActive(queryClient: QueryClient, keys: readonly DentalQueryKey[]): Promise<void[]> {
  return Promise.all(keys.map((queryKey) => queryClient.invalidateQueries({ queryKey: [...queryKey], refetchType: 'active' })));
}

export function useSyncedChangeRefresh(tenant: string | null): void {
  const queryClient = useQueryClient();
  useEffect(() => {
    if (!tenant) return;
    return onWindowEvent(DENTAL_SYNC_APPLIED_EVENT, (detail) => {
      if (detail?.tenantId === tenant && !detail.fullRefresh) void refreshActive(queryClient, refreshesForApplied(tenant, detail));
    });
  }, [queryClient, tenant]);
}
