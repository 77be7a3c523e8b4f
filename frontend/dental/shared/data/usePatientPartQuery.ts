/** A read of one part of a patient's record (its notes, timeline, visits, files…): the service's answer online, the replica's offline, under the patient's key. */
import { DETAIL_STALE_TIME_MS } from '../../../foundation/query/queryPolicy';
import type { LocalDatabase } from '../../../offline/localDatabase';
import type { LocalScopeKey } from '../../../offline/scopeKey';
import { localReplicaOf, type ClinicDataAccess } from './clinicDataAccess';
import { dentalKeys, type PatientPart } from './dentalQueryKeys';
import { useDentalQuery, type DentalQueryState } from './useDentalQuery';

export interface PatientPartReads<T> {
  fetch: (tenantId: string) => Promise<T>;
  local: (replica: { database: LocalDatabase; scopeKey: LocalScopeKey }) => Promise<T>;
}

export function usePatientPartQuery<T>(access: ClinicDataAccess, partyId: string, part: PatientPart, reads: PatientPartReads<T>): DentalQueryState<T> {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<T>({
    access,
    queryKey: dentalKeys.patientPart(tenant, partyId, part),
    fetch: () => reads.fetch(tenant),
    local: async () => reads.local(localReplicaOf(access)),
    staleTime: DETAIL_STALE_TIME_MS,
  });
}
