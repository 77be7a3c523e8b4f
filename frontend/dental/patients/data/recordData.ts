/** The record's other reads: visits in progress and files, each through the read path. */
import { DETAIL_STALE_TIME_MS } from '../../../foundation/query/queryPolicy';
import { localReplicaOf, type ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { listPatientFilesOnline, listVisitsInProgressOnline, localVisitsInProgress, PatientFileSchema, type PatientFile, type VisitInProgress } from './recordApi';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import { dentalKeys } from '../../shared/data/dentalQueryKeys';
import { useDentalQuery } from '../../shared/data/useDentalQuery';

export function useVisitsInProgress(access: ClinicDataAccess, partyId: string) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<VisitInProgress[]>({
    access,
    queryKey: dentalKeys.patientPart(tenant, partyId, 'visits'),
    fetch: () => listVisitsInProgressOnline(tenant, partyId),
    local: async () => {
      const { database, scopeKey } = localReplicaOf(access);
      return localVisitsInProgress(await listLocalDentalRows(database, scopeKey, 'dentalVisits'), partyId);
    },
    staleTime: DETAIL_STALE_TIME_MS,
  });
}

export function usePatientFiles(access: ClinicDataAccess, partyId: string) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<PatientFile[]>({
    access,
    queryKey: [...dentalKeys.patient(tenant, partyId), 'files'],
    fetch: () => listPatientFilesOnline(tenant, partyId),
    local: async () => {
      const { database, scopeKey } = localReplicaOf(access);
      const rows = await database.dentalPatientFiles.where('[scopeKey+partyId]').equals([scopeKey, partyId]).count();
      if (rows === 0) return [];
      const all = await listLocalDentalRows(database, scopeKey, 'dentalPatientFiles');
      return all
        .filter((row) => row.partyId === partyId)
        .map((row) => PatientFileSchema.safeParse(row))
        .filter((parsed) => parsed.success)
        .map((parsed) => parsed.data as PatientFile)
        .sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1));
    },
    staleTime: DETAIL_STALE_TIME_MS,
  });
}
