/** What refreshes the appointments area's views (its keys are in appointmentKeys.ts). */
import { dashboardKeys } from '../../dashboard/data/dashboardQueries';
import { dentalKeys } from '../../shared/data/dentalQueryKeys';
import type { ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';
import { appointmentKeys } from './appointmentKeys';

export const appointmentsArea: ClinicAreaRegistration = {
  name: 'appointments',
  pulledRefreshes: [
    {
      entityTypes: ['appointment'],
      refresh: (tenant, change) => [
        appointmentKeys.list(tenant),
        appointmentKeys.weekSchedule(tenant),
        dashboardKeys.summary(tenant),
        ...(change.patientId ? [dentalKeys.patient(tenant, change.patientId)] : []),
      ],
    },
  ],
};
