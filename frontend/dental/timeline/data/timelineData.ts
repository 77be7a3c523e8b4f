/** A patient's timeline through the read path: the service's answer, or the replica's appointments and treatments offline. */
import { DETAIL_STALE_TIME_MS } from '../../../foundation/query/queryPolicy';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import { localReplicaOf, type ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { dentalKeys } from '../../shared/data/dentalQueryKeys';
import { useDentalQuery } from '../../shared/data/useDentalQuery';
import { getTimelineOnline } from './timelineApi';
import { offlineTimeline, type PatientTimeline } from './timelineRecords';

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
      const { database, scopeKey } = localReplicaOf(access);
      const [appointments, treatments] = await Promise.all([listLocalDentalRows(database, scopeKey, 'dentalAppointments'), listLocalDentalRows(database, scopeKey, 'dentalTreatments')]);
      return offlineTimeline(partyId, { appointments, treatments }, clinicTimeZone(configuration));
    },
    staleTime: DETAIL_STALE_TIME_MS,
  });
}
