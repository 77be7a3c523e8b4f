/** The visits area's query key and what refreshes it. */
import { appointmentKeys } from '../../appointments/data/appointmentKeys';
import { dashboardKeys } from '../../dashboard/data/dashboardQueries';
import { areaKey, dentalKeys, withParams, type DentalQueryKey, type KeyParams } from '../../shared/data/dentalQueryKeys';
import type { ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const visitKeys = {
  list: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'visits', 'list'), params),
};

/** After a screen's own appointment or visit change: the schedule's views, and the patient's when it is known. */
export function refreshesAfterScheduleChange(tenant: string, patientId?: string | null): DentalQueryKey[] {
  const common = [appointmentKeys.list(tenant), appointmentKeys.weekSchedule(tenant), visitKeys.list(tenant), dashboardKeys.summary(tenant)];
  return patientId ? [...common, dentalKeys.patientPart(tenant, patientId, 'timeline'), dentalKeys.patient(tenant, patientId)] : common;
}

export const visitsArea: ClinicAreaRegistration = {
  name: 'visits',
  pulledRefreshes: [
    {
      entityTypes: ['visit'],
      refresh: (tenant, change) => [
        visitKeys.list(tenant),
        appointmentKeys.list(tenant),
        appointmentKeys.weekSchedule(tenant),
        dashboardKeys.summary(tenant),
        dentalKeys.patientOrList(tenant, change.patientId),
      ],
    },
  ],
};
