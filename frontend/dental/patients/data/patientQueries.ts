/** What refreshes the patients area's views (the patient's keys are dentalKeys, shared by every part of the record). */
import { dentalKeys, type DentalQueryKey } from '../../shared/data/dentalQueryKeys';
import { refreshesNothing, type ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export function refreshesAfterPatientChange(tenant: string, partyId: string): DentalQueryKey[] {
  return [dentalKeys.patient(tenant, partyId), dentalKeys.patients(tenant), dentalKeys.patientPart(tenant, partyId, 'timeline')];
}

export const patientsArea: ClinicAreaRegistration = {
  name: 'patients',
  pulledRefreshes: [
    { entityTypes: ['patient'], refresh: (tenant, change) => [dentalKeys.patients(tenant), dentalKeys.patient(tenant, change.entityId)] },
    refreshesNothing('patient_file'),
  ],
};
