/** What a pulled change touched, for the screens' cache refresh: the patient or material it belongs to. */
import type { DentalChangeSummary } from '../../foundation/events/windowEvents';
import type { DentalChange } from './replicaStore';


function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

export function changeSummaryOf(change: DentalChange): DentalChangeSummary {
  const payload = change.payload ?? {};
  const patientId =
    change.entityType === 'patient'
      ? change.entityId
      : ['tooth_note', 'appointment', 'visit'].includes(change.entityType)
        ? text(payload.patientPartyId)
        : change.entityType === 'treatment'
          ? (text(payload.partyId) ?? text(payload.patientPartyId))
          : null;
  const materialId = change.entityType === 'inventory_item' ? change.entityId : change.entityType === 'inventory_lot' ? text(payload.itemId) : null;
  return { entityType: change.entityType, entityId: change.entityId, patientId, materialId, op: change.op };
}
