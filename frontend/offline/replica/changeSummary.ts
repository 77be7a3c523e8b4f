/**
 * What a pulled change touched, for the screens' cache refresh: the patient it
 * belongs to (by the contract's replica types: the patient itself, or the
 * first of its type's patient fields that names one, as the service reads it)
 * and the material of an inventory item or lot.
 */
import { REPLICA_ENTITY_TYPES, type ReplicaEntityTypeEntry } from '../../foundation/contract/replicaEntityTypeContract';
import type { DentalChangeSummary } from '../../foundation/events/windowEvents';
import type { DentalChange } from './replicaStore';

const TYPES: ReadonlyMap<string, ReplicaEntityTypeEntry> = new Map(REPLICA_ENTITY_TYPES.map((type) => [type.entityType, type]));

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function patientOf(change: DentalChange, payload: Record<string, unknown>): string | null {
  const type = TYPES.get(change.entityType);
  if (!type) return null;
  if (type.isPatient) return change.entityId;
  for (const field of type.patientFields) {
    const id = text(payload[field]);
    if (id) return id;
  }
  return null;
}

export function changeSummaryOf(change: DentalChange): DentalChangeSummary {
  const payload = change.payload ?? {};
  const materialId = change.entityType === 'inventory_item' ? change.entityId : change.entityType === 'inventory_lot' ? text(payload.itemId) : null;
  return { entityType: change.entityType, entityId: change.entityId, patientId: patientOf(change, payload), materialId, op: change.op };
}
