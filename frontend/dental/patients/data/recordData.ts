/** The record's other reads: timeline, visits in progress and files, each through the read path. */
import { DETAIL_STALE_TIME_MS } from '../../../foundation/query/queryPolicy';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { getTimelineOnline, listPatientFilesOnline, listVisitsInProgressOnline, localVisitsInProgress, PatientFileSchema, type PatientFile, type VisitInProgress } from './recordApi';
import { offlineTimeline, type PatientTimeline } from '../../timeline/data/timelineRecords';
import { DENTAL_OFFLINE_NOT_SYNCED, DentalReadError } from '../../../offline/replica/dentalReadPath';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import { dentalKeys } from '../../shared/data/dentalQueryKeys';
import { useDentalQuery } from '../../shared/data/useDentalQuery';

function replicaOf(access: ClinicDataAccess) {
  const { database, scopeKey } = access.readEnvironment;
  if (!database || !scopeKey) throw new DentalReadError(DENTAL_OFFLINE_NOT_SYNCED);
  return { database, scopeKey };
}

/** The clinic's zone from its configuration, else the device's. */
export function clinicTimeZone(configuration: Readonly<Record<string, unknown>>): string {
  const configured = configuration['locale.timezone'];
  return typeof configured === 'string' && configured !== '' ? configured : (Intl.DateTimeFormat().resolvedOptions().timeZone ?? 'UTC');
}

export function usePatientTimeline(access: ClinicDataAccess, partyId: string, configuration: Readonly<Record<string, unknown>>) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<PatientTimeline>({
    access,
    queryKey: dentalKeys.patientPart(tenant, partyId, 'timeline'),
    fetch: () => getTimelineOnline(tenant, partyId),
    local: async () => {
      const { database, scopeKey } = replicaOf(access);
      const [appointments, treatments] = await Promise.all([listLocalDentalRows(database, scopeKey, 'dentalAppointments'), listLocalDentalRows(database, scopeKey, 'dentalTreatments')]);
      return offlineTimeline(partyId, { appointments, treatments }, clinicTimeZone(configuration));
    },
    staleTime: DETAIL_STALE_TIME_MS,
  });
}

export function useVisitsInProgress(access: ClinicDataAccess, partyId: string) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<VisitInProgress[]>({
    access,
    queryKey: dentalKeys.patientPart(tenant, partyId, 'visits'),
    fetch: () => listVisitsInProgressOnline(tenant, partyId),
    local: async () => {
      const { database, scopeKey } = replicaOf(access);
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
      const { database, scopeKey } = replicaOf(access);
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
