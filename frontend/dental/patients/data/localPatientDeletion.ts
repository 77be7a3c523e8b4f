/**
 * A patient's delete as the replica takes it, by the clinic service's rules:
 * refused while the patient has a visit in progress ("DENTAL_VISIT_IN_PROGRESS")
 * or any treatment or payment ("PATIENT_HAS_HISTORY"); otherwise the patient's
 * row, its tooth notes and its file rows go, and its open appointments
 * ("scheduled", "confirmed", "arrived") become "cancelled". Its other
 * appointments and its visits stay, as they stay on the service.
 *
 * The deletion is planned first — rows opened, cancelled appointments sealed:
 * Web Crypto is asynchronous work an IndexedDB transaction would not wait
 * for — and then applied with IndexedDB work only: the offline delete writes
 * it in the transaction of its outbox row (writeOffline).
 */
import { REPLICA_ENTITY_TYPES } from '../../../foundation/contract/replicaEntityTypeContract';
import { decryptRowPayload } from '../../../offline/keys/storageHelpers';
import type { LocalDatabase } from '../../../offline/localDatabase';
import type { DentalRow } from '../../../offline/localRows';
import { buildReplicaRow, DENTAL_ENTITY_TABLES, isLiveReplicaPayload, replicaRowKey, replicaTable } from '../../../offline/pending/replicaRows';
import { writeReplicaChanges, type ReplicaChange } from '../../../offline/pending/replicaChanges';
import type { LocalScopeKey } from '../../../offline/scopeKey';

export type PatientDeletionRefusal = 'DENTAL_VISIT_IN_PROGRESS' | 'PATIENT_HAS_HISTORY';

/** The appointment statuses a patient's delete cancels. */
export const OPEN_APPOINTMENT_STATUSES: ReadonlySet<string> = new Set(['scheduled', 'confirmed', 'arrived']);

/** The patient's records the rules read or change, by entity type. */
const RECORD_TYPES = ['visit', 'treatment', 'patient_payment', 'appointment', 'tooth_note'] as const;
type RecordType = (typeof RECORD_TYPES)[number];

type Payload = Record<string, unknown>;

interface RecordRow {
  row: DentalRow;
  payload: Payload;
}

/** One row change of the deletion: a row removed by its key, or a sealed row put in place of the stored one. */
export type PatientDeletionChange = ReplicaChange;

export interface PatientDeletionPlan {
  /** Why the service would refuse the delete; null when it would not. */
  refusal: PatientDeletionRefusal | null;
  /** The patient's row, its file rows and its notes removed, its open appointments put back cancelled. */
  changes: PatientDeletionChange[];
}

/** The patient a record belongs to: its first patient field that holds an id, as the contract orders them. */
function patientOf(entityType: RecordType, payload: Payload): string | null {
  const fields = REPLICA_ENTITY_TYPES.find((type) => type.entityType === entityType)?.patientFields ?? [];
  for (const field of fields) {
    const value = payload[field];
    if (typeof value === 'string' && value !== '') return value;
  }
  return null;
}

/** The live records of `entityType` that belong to the patient, opened. */
async function recordsOf(db: LocalDatabase, scopeKey: LocalScopeKey, entityType: RecordType, partyId: string): Promise<RecordRow[]> {
  const rows = await replicaTable(db, DENTAL_ENTITY_TABLES[entityType]).where('scopeKey').equals(scopeKey).toArray();
  const payloads = await Promise.all(rows.map((row) => decryptRowPayload(scopeKey, row.payload).catch(() => null)));
  return rows.flatMap((row, index) => {
    const payload = payloads[index];
    return isLiveReplicaPayload(payload) && patientOf(entityType, payload) === partyId ? [{ row, payload }] : [];
  });
}

/** Why the service would refuse the patient's delete, read from the replica; null when it would not. */
function refusalOf(records: Readonly<Record<RecordType, RecordRow[]>>): PatientDeletionRefusal | null {
  if (records.visit.some(({ payload }) => payload.status === 'in_progress')) return 'DENTAL_VISIT_IN_PROGRESS';
  if (records.treatment.length > 0 || records.patient_payment.length > 0) return 'PATIENT_HAS_HISTORY';
  return null;
}

/** What the patient's delete does to the replica, and why the service would refuse it. */
export async function planPatientDeletion(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string, now: Date): Promise<PatientDeletionPlan> {
  const opened = await Promise.all(RECORD_TYPES.map(async (type) => [type, await recordsOf(db, scopeKey, type, partyId)] as const));
  const records = Object.fromEntries(opened) as Record<RecordType, RecordRow[]>;
  const files = await replicaTable(db, 'dentalPatientFiles').where('[scopeKey+partyId]').equals([scopeKey, partyId]).primaryKeys();
  const appointments = DENTAL_ENTITY_TABLES.appointment;
  const cancelled = await Promise.all(
    records.appointment
      .filter(({ payload }) => typeof payload.status === 'string' && OPEN_APPOINTMENT_STATUSES.has(payload.status))
      .map(async ({ row, payload }): Promise<PatientDeletionChange> => {
        const changed = { ...payload, status: 'cancelled', updatedAt: now.toISOString() };
        return { kind: 'put', table: appointments, row: await buildReplicaRow(scopeKey, appointments, 'appointment', row.entityId, changed, now) };
      }),
  );
  const removals: PatientDeletionChange[] = [
    { kind: 'remove', table: 'dentalPatients', key: replicaRowKey(scopeKey, partyId) },
    ...files.map((key): PatientDeletionChange => ({ kind: 'remove', table: 'dentalPatientFiles', key })),
    ...records.tooth_note.map(({ row }): PatientDeletionChange => ({ kind: 'remove', table: DENTAL_ENTITY_TABLES.tooth_note, key: row.key })),
  ];
  return { refusal: refusalOf(records), changes: [...removals, ...cancelled] };
}

/** Takes a patient the service deleted out of the replica (the service has already decided, so the plan's refusal is not asked). */
export async function applyLocalPatientDeletion(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string, now: Date = new Date()): Promise<void> {
  await writeReplicaChanges(db, (await planPatientDeletion(db, scopeKey, partyId, now)).changes);
}
