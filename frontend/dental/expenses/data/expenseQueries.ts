/** The expenses area's query keys (expenses, their categories, recurring expenses, the accounts) and what refreshes them. */
import { dashboardKeys } from '../../dashboard/data/dashboardQueries';
import { areaKey, withParams, type DentalQueryKey, type KeyParams } from '../../shared/data/dentalQueryKeys';
import { refreshesNothing, type ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const expenseKeys = {
  list: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'expenses', 'list'), params),
  detail: (tenant: string, id: string): DentalQueryKey => areaKey(tenant, 'expenses', 'detail', id),
  recurring: (tenant: string): DentalQueryKey => areaKey(tenant, 'recurring-expenses'),
  categories: (tenant: string): DentalQueryKey => areaKey(tenant, 'expense-categories'),
  accounts: (tenant: string): DentalQueryKey => areaKey(tenant, 'accounts'),
  accountsList: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'accounts', 'list'), params),
  materialAccounts: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'accounts', 'materials', 'list'), params),
};

/** The money views an expense, a payment or a stock change moves. */
export function moneyViews(tenant: string): DentalQueryKey[] {
  return [expenseKeys.accounts(tenant), expenseKeys.list(tenant), dashboardKeys.summary(tenant)];
}

export function refreshesAfterExpenseChange(tenant: string, id: string): DentalQueryKey[] {
  return [...moneyViews(tenant), expenseKeys.detail(tenant, id)];
}

export const expensesArea: ClinicAreaRegistration = {
  name: 'expenses',
  pulledRefreshes: [
    {
      entityTypes: ['expense'],
      refresh: (tenant, change) => [expenseKeys.list(tenant), expenseKeys.accounts(tenant), dashboardKeys.summary(tenant), expenseKeys.detail(tenant, change.entityId)],
    },
    { entityTypes: ['recurring_expense'], refresh: (tenant) => [expenseKeys.recurring(tenant)] },
    { entityTypes: ['expense_category'], refresh: (tenant) => [expenseKeys.categories(tenant)] },
    refreshesNothing('expense_file'),
  ],
};
