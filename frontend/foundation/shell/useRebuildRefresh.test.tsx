// @vitest-environment jsdom
import { QueryClient, QueryClientProvider, useQuery } from '@tanstack/react-query';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { doctorKeys } from '../../dental/doctors/data/doctorQueries';
import { dentalKeys } from '../../dental/shared/data/dentalQueryKeys';
import { useSyncedChangeRefresh } from '../../dental/shared/data/useSyncedChangeRefresh';
import { DENTAL_SYNC_APPLIED_EVENT, type DentalSyncAppliedDetail } from '../events/windowEvents';
import { useRebuildRefresh } from './useRebuildRefresh';

const T = 'tenant-1';

/** Active queries the signed-in runtime holds at once: dental ones of two patients and a doctor, and one outside the clinic screens. */
const WATCHED = {
  patients: dentalKeys.patients(T),
  patientOne: dentalKeys.patient(T, 'p1'),
  patientTwo: dentalKeys.patient(T, 'p2'),
  doctors: doctorKeys.list(T),
  notifications: ['notifications', T],
} as const;
type Watched = keyof typeof WATCHED;

afterEach(cleanup);

function Watcher({ name, fetches }: { name: Watched; fetches: Record<Watched, number> }) {
  useQuery({
    queryKey: WATCHED[name],
    queryFn: () => {
      fetches[name] += 1;
      return fetches[name];
    },
  });
  return null;
}

function Runtime({ queryClient, fetches }: { queryClient: QueryClient; fetches: Record<Watched, number> }) {
  useRebuildRefresh(queryClient);
  useSyncedChangeRefresh(T);
  return (
    <>
      {(Object.keys(WATCHED) as Watched[]).map((name) => (
        <Watcher key={name} name={name} fetches={fetches} />
      ))}
    </>
  );
}

async function mountRuntime(): Promise<Record<Watched, number>> {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const fetches: Record<Watched, number> = { patients: 0, patientOne: 0, patientTwo: 0, doctors: 0, notifications: 0 };
  render(
    <QueryClientProvider client={queryClient}>
      <Runtime queryClient={queryClient} fetches={fetches} />
    </QueryClientProvider>,
  );
  await waitFor(() => expect(Object.values(fetches)).toEqual([1, 1, 1, 1, 1]));
  return fetches;
}

function applied(detail: Partial<DentalSyncAppliedDetail>): void {
  const full: DentalSyncAppliedDetail = { scopeKey: 's', tenantId: T, fullRefresh: false, entityTypes: [], fileEntityTypes: [], changes: [], ...detail };
  act(() => void window.dispatchEvent(new CustomEvent(DENTAL_SYNC_APPLIED_EVENT, { detail: full })));
}

describe('refresh after the replica applied changes', () => {
  it('refreshes only the queries a pulled patient change feeds', async () => {
    const fetches = await mountRuntime();
    applied({ entityTypes: ['patient'], changes: [{ entityType: 'patient', entityId: 'p1', patientId: 'p1', materialId: null, op: 'upsert' }] });
    await waitFor(() => expect(fetches.patients).toBe(2));
    await waitFor(() => expect(fetches.patientOne).toBe(2));
    // A second change, of a doctor: the counts below show that neither change refreshed anything else.
    applied({ entityTypes: ['doctor'], changes: [{ entityType: 'doctor', entityId: 'd1', patientId: null, materialId: null, op: 'upsert' }] });
    await waitFor(() => expect(fetches.doctors).toBe(2));
    expect(fetches).toEqual({ patients: 2, patientOne: 2, patientTwo: 1, doctors: 2, notifications: 1 });
  });

  it('refreshes every query, the clinic screens’ and the others, after a rebuild', async () => {
    const fetches = await mountRuntime();
    applied({ fullRefresh: true, entityTypes: ['patient', 'doctor'] });
    await waitFor(() => expect(fetches).toEqual({ patients: 2, patientOne: 2, patientTwo: 2, doctors: 2, notifications: 2 }));
  });
});
