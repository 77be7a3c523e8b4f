/**
 * The patient's offline writers: each checks the key and `party:manage`,
 * seals the replica rows it changes, then queues its operation and changes the
 * replica in one transaction, so the screens show the change before the
 * service has it. Online answers are written into the replica by
 * `keepOnlinePatient` / `forgetOnlinePatient`.
 */
import { readEntityOrFail, type ReplicaWriteTarget } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { sealedPut } from '../../../offline/pending/replicaChanges';
import { createUuidV7 } from '../../../offline/uuidV7';
import { forgetOnlineRow, keepOnlineRow, queueAreaChange, startOfflineWrite, validatedBody, writeTimeOf } from '../../shared/data/offlineWriter';
import { applyLocalPatientDeletion, planPatientDeletion } from './localPatientDeletion';
import { rowFromDetail, summaryFromRow, type DentalPatientDetail, type DentalPatientSummary } from './patientRecords';
import {
  CreateDentalPatientRequestSchema,
  UpdateDentalPatientRequestSchema,
  type CreateDentalPatientInput,
  type UpdateDentalPatientInput,
} from './patientRequests';

const TABLE = 'dentalPatients';
const MANAGE = 'party:manage';
/** A change to a patient waits for every change to that patient still queued. */
const PATIENT_KINDS: ReadonlySet<string> = new Set(['dental.patient.create', 'dental.patient.update', 'dental.patient.delete']);

const waitsForPatient = (partyId: string) => ({ entityIds: [partyId], kinds: PATIENT_KINDS });

/** Queues "dental.patient.create" with a party id made here and inserts the patient's row. */
export async function createPatientOffline(context: DentalOfflineWriteContext, input: CreateDentalPatientInput): Promise<DentalPatientSummary> {
  startOfflineWrite(context, MANAGE);
  const partyId = createUuidV7();
  const body = validatedBody(() => CreateDentalPatientRequestSchema.parse({ ...input, id: partyId }));
  const now = writeTimeOf(context);
  const row = {
    partyId,
    name: body.name,
    phone: body.phone ?? null,
    age: body.age,
    gender: body.gender ?? null,
    description: body.description,
    conditionNames: body.conditions,
    createdAt: now,
    updatedAt: now,
  };
  const replica = [await sealedPut(context, TABLE, 'patient', partyId, row)];
  await queueAreaChange(context, { kind: 'dental.patient.create', entityId: partyId, payload: { body } }, replica);
  return summaryFromRow(row) as DentalPatientSummary;
}

/** Queues "dental.patient.update" (its base fields: the body's keys) and merges the body into the row. */
export async function updatePatientOffline(context: DentalOfflineWriteContext, partyId: string, input: UpdateDentalPatientInput): Promise<DentalPatientSummary> {
  startOfflineWrite(context, MANAGE);
  const current = await readEntityOrFail(context, TABLE, partyId, 'DENTAL_PATIENT_NOT_FOUND');
  const body = validatedBody(() => UpdateDentalPatientRequestSchema.parse(input));
  const merged: Record<string, unknown> = { ...current, ...body, updatedAt: writeTimeOf(context) };
  if (body.conditions) {
    merged.conditionNames = body.conditions;
    merged.conditions = body.conditions;
  }
  const replica = [await sealedPut(context, TABLE, 'patient', partyId, merged)];
  const payload = { tenantId: context.tenantId, partyId, body };
  await queueAreaChange(context, { kind: 'dental.patient.update', entityId: partyId, payload, waitsFor: waitsForPatient(partyId), baseFields: Object.keys(body) }, replica);
  return summaryFromRow(merged) as DentalPatientSummary;
}

/**
 * Queues "dental.patient.delete" and applies it to the replica, unless the
 * replica shows what the service refuses it for (a visit in progress, or
 * treatments or payments): then nothing is queued and the refusal carries the
 * service's code.
 */
export async function deletePatientOffline(context: DentalOfflineWriteContext, partyId: string): Promise<void> {
  startOfflineWrite(context, MANAGE);
  await readEntityOrFail(context, TABLE, partyId, 'DENTAL_PATIENT_NOT_FOUND');
  const deletion = await planPatientDeletion(context.database, context.scopeKey, partyId, context.now?.() ?? new Date());
  if (deletion.refusal) throw new DentalOfflineWriteError(deletion.refusal);
  await queueAreaChange(context, { kind: 'dental.patient.delete', entityId: partyId, payload: { partyId }, waitsFor: waitsForPatient(partyId) }, deletion.changes);
}

/** Writes a patient the service returned into the replica; a failure is ignored (the next pull brings it). */
export function keepOnlinePatient(target: ReplicaWriteTarget | null, detail: DentalPatientDetail): Promise<void> {
  return keepOnlineRow(target, TABLE, 'patient', detail.partyId, rowFromDetail(detail));
}

/** Removes a patient the service deleted from the replica; a failure is ignored (the next pull removes it). */
export function forgetOnlinePatient(target: ReplicaWriteTarget | null, partyId: string): Promise<void> {
  return forgetOnlineRow(target, (replica) => applyLocalPatientDeletion(replica.database, replica.scopeKey, partyId));
}
