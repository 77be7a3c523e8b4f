/**
 * Which views refresh after a change: a screen's own change (by kind of
 * change), and changes the replica pulled from the service (by entity type,
 * from the replica's applied event). Only the prefixes are listed here; the
 * query cache refreshes the active queries under them.
 */
import { dentalKeys, type DentalQueryKey } from './dentalQueryKeys';

export type OwnChange =
  | { kind: 'patient'; partyId: string }
  | { kind: 'patient_payment'; partyId: string }
  | { kind: 'doctor'; partyId: string }
  | { kind: 'doctor_payment'; partyId: string }
  | { kind: 'material'; itemId: string }
  | { kind: 'stock' }
  | { kind: 'expense'; id: string }
  | { kind: 'appointment' | 'visit'; patientId?: string | null };

export function refreshesAfterOwnChange(tenant: string, change: OwnChange): DentalQueryKey[] {
  const k = dentalKeys;
  switch (change.kind) {
    case 'patient':
      return [k.patient(tenant, change.partyId), k.patients(tenant), k.patientPart(tenant, change.partyId, 'timeline')];
    case 'patient_payment':
      return [k.patient(tenant, change.partyId), k.patientPart(tenant, change.partyId, 'payments'), k.accounts(tenant), k.expenses(tenant), k.dashboard(tenant)];
    case 'doctor':
      return [k.doctor(tenant, change.partyId), k.doctors(tenant)];
    case 'doctor_payment':
      return [k.doctor(tenant, change.partyId), k.doctorPayments(tenant, change.partyId), k.accounts(tenant), k.expenses(tenant), k.dashboard(tenant)];
    case 'material':
      return [k.material(tenant, change.itemId), k.inventory(tenant)];
    case 'stock':
      return [k.accounts(tenant), k.expenses(tenant), k.dashboard(tenant), k.inventory(tenant)];
    case 'expense':
      return [k.accounts(tenant), k.expenses(tenant), k.dashboard(tenant), k.expense(tenant, change.id)];
    case 'appointment':
    case 'visit': {
      const common = [k.appointments(tenant), k.weekSchedule(tenant), k.visits(tenant), k.dashboard(tenant)];
      return change.patientId ? [...common, k.patientPart(tenant, change.patientId, 'timeline'), k.patient(tenant, change.patientId)] : common;
    }
  }
}

/** A pulled change as the replica's applied event summarises it. */
export interface PulledChange {
  entityType: string;
  entityId: string;
  patientId: string | null;
  materialId: string | null;
}

export function refreshesAfterPulledChange(tenant: string, change: PulledChange): DentalQueryKey[] {
  const k = dentalKeys;
  const patient = change.patientId;
  switch (change.entityType) {
    case 'patient':
      return [k.patients(tenant), k.patient(tenant, change.entityId)];
    case 'tooth_note':
      return [patient ? k.patient(tenant, patient) : k.patients(tenant)];
    case 'doctor':
      return [k.doctors(tenant), k.doctor(tenant, change.entityId)];
    case 'appointment':
      return [k.appointments(tenant), k.weekSchedule(tenant), k.dashboard(tenant), ...(patient ? [k.patient(tenant, patient)] : [])];
    case 'visit':
      return [k.visits(tenant), k.appointments(tenant), k.weekSchedule(tenant), k.dashboard(tenant), patient ? k.patient(tenant, patient) : k.patients(tenant)];
    case 'treatment':
      return [k.inventory(tenant), k.accounts(tenant), k.dashboard(tenant), patient ? k.patient(tenant, patient) : k.patients(tenant)];
    case 'inventory_item':
    case 'inventory_lot':
      return [k.inventory(tenant), k.accounts(tenant), k.dashboard(tenant), ...(change.materialId ? [k.material(tenant, change.materialId)] : [])];
    case 'expense':
      return [k.expenses(tenant), k.accounts(tenant), k.dashboard(tenant), k.expense(tenant, change.entityId)];
    case 'laboratory':
      return [k.laboratories(tenant), k.expenses(tenant), k.accounts(tenant), k.dashboard(tenant), k.laboratory(tenant, change.entityId)];
    case 'catalog_treatment':
      return [k.treatmentCatalog(tenant)];
    case 'catalog_specialty':
      return [k.specialtyCatalog(tenant)];
    case 'recurring_expense':
      return [k.recurringExpenses(tenant)];
    case 'expense_category':
      return [k.expenseCategories(tenant)];
    default:
      return [];
  }
}

/** Duplicates collapsed, and keys covered by a shorter prefix in the list dropped. */
export function collapseRefreshes(keys: readonly DentalQueryKey[]): DentalQueryKey[] {
  const unique = [...new Map(keys.map((key) => [JSON.stringify(key), key])).values()];
  return unique.filter(
    (key) => !unique.some((other) => other !== key && other.length < key.length && other.every((part, index) => JSON.stringify(part) === JSON.stringify(key[index]))),
  );
}
