/** The record's other reads: visits in progress and files, each through the read path. */
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { listPatientFilesOnline, listVisitsInProgressOnline, localVisitsInProgress, PatientFileSchema, type PatientFile, type VisitInProgress } from './recordApi';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import { usePatientPartQuery } from '../../shared/data/usePatientPartQuery';

export function useVisitsInProgress(access: ClinicDataAccess, partyId: string) {
  return usePatientPartQuery<VisitInProgress[]>(access, partyId, 'visits', {
    fetch: (tenant) => listVisitsInProgressOnline(tenant, partyId),
    local: async ({ database, scopeKey }) => localVisitsInProgress(await listLocalDentalRows(database, scopeKey, 'dentalVisits'), partyId),
  });
}

export function usePatientFiles(access: ClinicDataAccess, partyId: string) {
  return usePatientPartQuery<PatientFile[]>(access, partyId, 'files', {
    fetch: (tenant) => listPatientFilesOnline(tenant, partyId),
    local: async ({ database, scopeKey }) => {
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
  });
}
