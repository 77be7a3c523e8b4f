/** The treatments and payments area's query keys (the treatment catalogue) and what refreshes them. */
import { dashboardKeys } from '../../dashboard/data/dashboardQueries';
import { expenseKeys, moneyViews } from '../../expenses/data/expenseQueries';
import { materialKeys } from '../../materials/data/materialQueries';
import { areaKey, dentalKeys, type DentalQueryKey } from '../../shared/data/dentalQueryKeys';
import { refreshesNothing, type ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const treatmentKeys = {
  catalog: (tenant: string): DentalQueryKey => areaKey(tenant, 'treatment-catalog'),
};

export function refreshesAfterPatientPaymentChange(tenant: string, partyId: string): DentalQueryKey[] {
  return [dentalKeys.patient(tenant, partyId), dentalKeys.patientPart(tenant, partyId, 'payments'), ...moneyViews(tenant)];
}

export const treatmentsArea: ClinicAreaRegistration = {
  name: 'treatments',
  pulledRefreshes: [
    {
      entityTypes: ['treatment'],
      refresh: (tenant, change) => [
        materialKeys.inventory(tenant),
        expenseKeys.accounts(tenant),
        dashboardKeys.summary(tenant),
        dentalKeys.patientOrList(tenant, change.patientId),
      ],
    },
    { entityTypes: ['catalog_treatment'], refresh: (tenant) => [treatmentKeys.catalog(tenant)] },
    refreshesNothing('patient_payment'),
  ],
};
