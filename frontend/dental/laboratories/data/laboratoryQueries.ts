/** The laboratories area's query keys and what refreshes them. */
import { dashboardKeys } from '../../dashboard/data/dashboardQueries';
import { expenseKeys } from '../../expenses/data/expenseQueries';
import { areaKey, withParams, type DentalQueryKey, type KeyParams } from '../../shared/data/dentalQueryKeys';
import type { ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const laboratoryKeys = {
  list: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'laboratories', 'list'), params),
  detail: (tenant: string, id: string): DentalQueryKey => areaKey(tenant, 'laboratories', 'detail', id),
};

export const laboratoriesArea: ClinicAreaRegistration = {
  name: 'laboratories',
  pulledRefreshes: [
    {
      entityTypes: ['laboratory'],
      refresh: (tenant, change) => [
        laboratoryKeys.list(tenant),
        expenseKeys.list(tenant),
        expenseKeys.accounts(tenant),
        dashboardKeys.summary(tenant),
        laboratoryKeys.detail(tenant, change.entityId),
      ],
    },
  ],
};
