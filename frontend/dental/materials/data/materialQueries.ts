/** The materials area's query keys (the inventory and a material) and what refreshes them. */
import { dashboardKeys } from '../../dashboard/data/dashboardQueries';
import { expenseKeys, moneyViews } from '../../expenses/data/expenseQueries';
import { areaKey, withParams, type DentalQueryKey, type KeyParams } from '../../shared/data/dentalQueryKeys';
import { refreshesNothing, type ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const materialKeys = {
  inventory: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'inventory', 'list'), params),
  detail: (tenant: string, itemId: string): DentalQueryKey => areaKey(tenant, 'inventory', 'detail', itemId),
};

export function refreshesAfterMaterialChange(tenant: string, itemId: string): DentalQueryKey[] {
  return [materialKeys.detail(tenant, itemId), materialKeys.inventory(tenant)];
}

export function refreshesAfterStockChange(tenant: string): DentalQueryKey[] {
  return [...moneyViews(tenant), materialKeys.inventory(tenant)];
}

export const materialsArea: ClinicAreaRegistration = {
  name: 'materials',
  pulledRefreshes: [
    {
      entityTypes: ['inventory_item', 'inventory_lot'],
      refresh: (tenant, change) => [
        materialKeys.inventory(tenant),
        expenseKeys.accounts(tenant),
        dashboardKeys.summary(tenant),
        ...(change.materialId ? [materialKeys.detail(tenant, change.materialId)] : []),
      ],
    },
    refreshesNothing('inventory_movement'),
  ],
};
