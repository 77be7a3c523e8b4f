/** The doctors area's query keys (doctors, their payments, the specialty catalogue) and what refreshes them. */
import { moneyViews } from '../../expenses/data/expenseQueries';
import { areaKey, withParams, type DentalQueryKey, type KeyParams } from '../../shared/data/dentalQueryKeys';
import { refreshesNothing, type ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const doctorKeys = {
  list: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'doctors', 'list'), params),
  /** Every doctor's detail (and payments) under one prefix. */
  details: (tenant: string): DentalQueryKey => areaKey(tenant, 'doctors', 'detail'),
  detail: (tenant: string, partyId: string): DentalQueryKey => areaKey(tenant, 'doctors', 'detail', partyId),
  payments: (tenant: string, partyId: string): DentalQueryKey => [...doctorKeys.detail(tenant, partyId), 'payments'],
  specialtyCatalog: (tenant: string): DentalQueryKey => areaKey(tenant, 'specialty-catalog'),
};

export function refreshesAfterDoctorChange(tenant: string, partyId: string): DentalQueryKey[] {
  return [doctorKeys.detail(tenant, partyId), doctorKeys.list(tenant)];
}

export function refreshesAfterDoctorPaymentChange(tenant: string, partyId: string): DentalQueryKey[] {
  return [doctorKeys.detail(tenant, partyId), doctorKeys.payments(tenant, partyId), ...moneyViews(tenant)];
}

export const doctorsArea: ClinicAreaRegistration = {
  name: 'doctors',
  pulledRefreshes: [
    { entityTypes: ['doctor'], refresh: (tenant, change) => [doctorKeys.list(tenant), doctorKeys.detail(tenant, change.entityId)] },
    { entityTypes: ['catalog_specialty'], refresh: (tenant) => [doctorKeys.specialtyCatalog(tenant)] },
    // A pulled payment does not name its doctor in the change: every open doctor record refreshes, with the money views.
    { entityTypes: ['doctor_payment'], refresh: (tenant) => [doctorKeys.details(tenant), ...moneyViews(tenant)] },
    refreshesNothing('doctor_file'),
  ],
};
