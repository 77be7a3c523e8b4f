/** A patient's timeline through the read path: the service's answer, or the replica's appointments and treatments offline. */
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { usePatientPartQuery } from '../../shared/data/usePatientPartQuery';
import { getTimelineOnline } from './timelineApi';
import { offlineTimeline, type PatientTimeline } from './timelineRecords';

/** The clinic's zone from its configuration, else the device's. */
export function clinicTimeZone(configuration: Readonly<Record<string, unknown>>): string {
  const configured = configuration['locale.timezone'];
  return typeof configured === 'string' && configured !== '' ? configured : (Intl.DateTimeFormat().resolvedOptions().timeZone ?? 'UTC');
}

export function usePatientTimeline(access: ClinicDataAccess, partyId: string, configuration: Readonly<Record<string, unknown>>) {
  return usePatientPartQuery<PatientTimeline>(access, partyId, 'timeline', {
    fetch: (tenant) => getTimelineOnline(tenant, partyId),
    local: async ({ database, scopeKey }) => {
      const [appointments, treatments] = await Promise.all([listLocalDentalRows(database, scopeKey, 'dentalAppointments'), listLocalDentalRows(database, scopeKey, 'dentalTreatments')]);
      return offlineTimeline(partyId, { appointments, treatments }, clinicTimeZone(configuration));
    },
  });
}
