/** The dashboard's query key; the areas whose changes move its figures refresh it. */
import { areaKey, withParams, type KeyParams } from '../../shared/data/dentalQueryKeys';
import type { ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const dashboardKeys = {
  summary: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'dashboard'), params),
};

export const dashboardArea: ClinicAreaRegistration = { name: 'dashboard', pulledRefreshes: [] };
