/**
 * The older online queue's five enqueue functions: patient edits, tooth notes
 * and appointment changes queued for replay when the dental endpoints cannot
 * be reached. They need the network or an active offline mirror
 * ("NETWORK_UNAVAILABLE") and the scope's key ("CRYPTO_NOT_READY"), and queue
 * a record like an offline write whose payload also names the tenant.
 */
import { KeyError } from '../keys/keyErrors';
import { createUuidV7 } from '../uuidV7';
import { readEntity } from './localEntities';
import { requireOfflineKey, writeOffline, type DentalOfflineWriteContext } from './offlineWrite';
import type { DentalSafeQueueKind } from './operationKinds';
import { pendingOperationIdsFor } from './pendingDependencies';
import { isUuid, type PendingOperationRecord } from './pendingOperationRecord';
import { sealedPut, type ReplicaChange } from './replicaChanges';
import { webViewOffline } from '../runtime/webViewOffline';

export interface OlderQueueContext extends DentalOfflineWriteContext {
  /** True when the web view reports no network; the web view's own flag unless told. */
  isOffline?: () => boolean;
  /** True while the offline mirror of the clinic data is active on this device. */
  offlineMirrorActive?: () => boolean;
}

type Body = Record<string, unknown>;

interface QueuedChange {
  kind: DentalSafeQueueKind;
  entityType: 'patient' | 'tooth_note' | 'appointment';
  entityId: string;
  payload: Body;
  /** The operations this one waits for, looked up once the queue is known to be usable. */
  dependencies?: () => Promise<string[]>;
  /** The replica rows written with the operation, sealed beforehand. */
  replica?: () => Promise<ReplicaChange[]>;
  operationId?: string;
}

async function enqueueOlder(context: OlderQueueContext, change: QueuedChange): Promise<PendingOperationRecord> {
  const offline = (context.isOffline ?? webViewOffline)();
  if (offline && !context.offlineMirrorActive?.()) throw new KeyError('NETWORK_UNAVAILABLE');
  requireOfflineKey(context);
  const { dependencies, replica, ...write } = change;
  const dependsOn = dependencies ? await dependencies() : [];
  // The change is what must be kept: a replica row that cannot be read or sealed now is corrected by the next pull.
  const replicaChanges = replica ? await replica().catch(() => []) : [];
  return writeOffline(context, { ...write, dependsOn, payload: { tenantId: context.tenantId, ...change.payload } }, replicaChanges);
}

/** A new entity's id: the body's when it is a UUID, else the operation's (which the push gives the body). */
function newEntityIds(body: Body): { entityId: string; operationId: string } {
  const operationId = createUuidV7();
  return { entityId: isUuid(body.id) ? body.id : operationId, operationId };
}

/** Queues a patient edit and merges it into the patient's replica row, in the same transaction. */
export function enqueueDentalPatientUpdate(context: OlderQueueContext, input: { partyId: string; body: Body }): Promise<PendingOperationRecord> {
  return enqueueOlder(context, {
    kind: 'dental.patient.update',
    entityType: 'patient',
    entityId: input.partyId,
    payload: { partyId: input.partyId, body: input.body },
    replica: () => mergedPatientRow(context, input.partyId, input.body),
  });
}

async function mergedPatientRow(context: OlderQueueContext, partyId: string, body: Body): Promise<ReplicaChange[]> {
  const current = await readEntity(context, 'dentalPatients', partyId);
  if (!current) return [];
  const updatedAt = (context.now?.() ?? new Date()).toISOString();
  return [await sealedPut(context, 'dentalPatients', 'patient', partyId, { ...current, ...body, updatedAt })];
}

export function enqueueDentalToothNoteUpsert(context: OlderQueueContext, input: { partyId: string; body: Body }): Promise<PendingOperationRecord> {
  return enqueueOlder(context, {
    kind: 'dental.tooth_note.upsert',
    entityType: 'tooth_note',
    ...newEntityIds(input.body),
    payload: { partyId: input.partyId, body: input.body },
  });
}

export function enqueueDentalAppointmentCreate(context: OlderQueueContext, input: { body: Body }): Promise<PendingOperationRecord> {
  return enqueueOlder(context, {
    kind: 'dental.appointment.create',
    entityType: 'appointment',
    ...newEntityIds(input.body),
    payload: { body: input.body },
  });
}

const APPOINTMENT_CREATE: ReadonlySet<string> = new Set(['dental.appointment.create']);

function enqueueAppointmentChange(
  context: OlderQueueContext,
  kind: 'dental.appointment.update' | 'dental.appointment.status',
  input: { appointmentId: string; body: Body },
): Promise<PendingOperationRecord> {
  return enqueueOlder(context, {
    kind,
    entityType: 'appointment',
    entityId: input.appointmentId,
    payload: { appointmentId: input.appointmentId, body: input.body },
    dependencies: () => pendingOperationIdsFor(context.database, context.scopeKey, [input.appointmentId], APPOINTMENT_CREATE),
  });
}

/** Queues an appointment edit; it waits for the appointment's own pending creation, if any. */
export function enqueueDentalAppointmentUpdate(
  context: OlderQueueContext,
  input: { appointmentId: string; body: Body },
): Promise<PendingOperationRecord> {
  return enqueueAppointmentChange(context, 'dental.appointment.update', input);
}

/** Queues an appointment status change (`body.status`); it waits for the appointment's own pending creation, if any. */
export function enqueueDentalAppointmentStatus(
  context: OlderQueueContext,
  input: { appointmentId: string; body: Body },
): Promise<PendingOperationRecord> {
  return enqueueAppointmentChange(context, 'dental.appointment.status', input);
}
