/** The appointments area's query keys: the appointments list and the week schedule. */
import { areaKey, withParams, type DentalQueryKey, type KeyParams } from '../../shared/data/dentalQueryKeys';

export const appointmentKeys = {
  list: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'appointments', 'list'), params),
  weekSchedule: (tenant: string, weekOf?: string): DentalQueryKey =>
    weekOf === undefined ? areaKey(tenant, 'week-schedule', 'list') : areaKey(tenant, 'week-schedule', 'list', weekOf),
};
