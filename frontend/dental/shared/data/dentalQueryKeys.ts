/**
 * The clinic screens' query keys. Every key starts with "dental" and the
 * tenant; a key without its params is the prefix of every variant, so
 * refreshing it refreshes them all. Joined by "|" a key is also the read
 * path's cache key.
 */
export type DentalQueryKey = readonly unknown[];

type Params = Readonly<Record<string, unknown>> | undefined;

function withParams(key: readonly unknown[], params: Params): DentalQueryKey {
  return params === undefined ? key : [...key, params];
}

/** The parts of a patient's record read on their own, each under the patient's key. */
export type PatientPart = 'timeline' | 'visits' | 'tooth-notes' | 'payments' | 'files';

export const dentalKeys = {
  all: (tenant: string): DentalQueryKey => ['dental', tenant],
  patients: (tenant: string, params?: Params) => withParams(['dental', tenant, 'patients', 'list'], params),
  patient: (tenant: string, partyId: string): DentalQueryKey => ['dental', tenant, 'patients', 'detail', partyId],
  patientPart: (tenant: string, partyId: string, part: PatientPart): DentalQueryKey => [
    ...dentalKeys.patient(tenant, partyId),
    part,
  ],
  doctors: (tenant: string, params?: Params) => withParams(['dental', tenant, 'doctors', 'list'], params),
  doctor: (tenant: string, partyId: string): DentalQueryKey => ['dental', tenant, 'doctors', 'detail', partyId],
  doctorPayments: (tenant: string, partyId: string): DentalQueryKey => [...dentalKeys.doctor(tenant, partyId), 'payments'],
  specialtyCatalog: (tenant: string): DentalQueryKey => ['dental', tenant, 'specialty-catalog'],
  treatmentCatalog: (tenant: string): DentalQueryKey => ['dental', tenant, 'treatment-catalog'],
  inventory: (tenant: string, params?: Params) => withParams(['dental', tenant, 'inventory', 'list'], params),
  material: (tenant: string, itemId: string): DentalQueryKey => ['dental', tenant, 'inventory', 'detail', itemId],
  accounts: (tenant: string): DentalQueryKey => ['dental', tenant, 'accounts'],
  accountsList: (tenant: string, params?: Params) => withParams(['dental', tenant, 'accounts', 'list'], params),
  materialAccounts: (tenant: string, params?: Params) => withParams(['dental', tenant, 'accounts', 'materials', 'list'], params),
  expenses: (tenant: string, params?: Params) => withParams(['dental', tenant, 'expenses', 'list'], params),
  expense: (tenant: string, id: string): DentalQueryKey => ['dental', tenant, 'expenses', 'detail', id],
  recurringExpenses: (tenant: string): DentalQueryKey => ['dental', tenant, 'recurring-expenses'],
  expenseCategories: (tenant: string): DentalQueryKey => ['dental', tenant, 'expense-categories'],
  laboratories: (tenant: string, params?: Params) => withParams(['dental', tenant, 'laboratories', 'list'], params),
  laboratory: (tenant: string, id: string): DentalQueryKey => ['dental', tenant, 'laboratories', 'detail', id],
  dashboard: (tenant: string, params?: Params) => withParams(['dental', tenant, 'dashboard'], params),
  appointments: (tenant: string, params?: Params) => withParams(['dental', tenant, 'appointments', 'list'], params),
  weekSchedule: (tenant: string, weekOf?: string): DentalQueryKey =>
    weekOf === undefined ? ['dental', tenant, 'week-schedule', 'list'] : ['dental', tenant, 'week-schedule', 'list', weekOf],
  visits: (tenant: string, params?: Params) => withParams(['dental', tenant, 'visits', 'list'], params),
};

/** A key whose prefix is `prefix` (what refreshing `prefix` reaches). */
export function keyStartsWith(key: readonly unknown[], prefix: readonly unknown[]): boolean {
  return prefix.length <= key.length && prefix.every((part, index) => JSON.stringify(part) === JSON.stringify(key[index]));
}
