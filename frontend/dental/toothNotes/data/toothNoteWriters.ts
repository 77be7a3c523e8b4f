/**
 * The tooth notes' replica reader and offline writers: a note is added or
 * changed by "dental.tooth_note.upsert" and removed by "dental.tooth_note.delete",
 * each waiting for the queued changes of its note and patient, and applied to
 * the replica at once, in the transaction that queues it.
 */
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import type { LocalDatabase } from '../../../offline/localDatabase';
import { readEntityOrFail, removeLocalEntity, upsertLocalEntity, type ReplicaWriteTarget } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, requireOfflineKey, requirePermission, writeOffline, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { pendingOperationIdsFor } from '../../../offline/pending/pendingDependencies';
import { removal, sealedPut } from '../../../offline/pending/replicaChanges';
import type { LocalScopeKey } from '../../../offline/scopeKey';
import { hasActiveCryptoKey } from '../../../offline/keys/activeKey';
import { createUuidV7 } from '../../../offline/uuidV7';
import {
  CreateDentalToothNoteRequestSchema,
  isNoteOf,
  noteFromRow,
  UpdateDentalToothNoteRequestSchema,
  type DentalToothNote,
  type UpdateDentalToothNoteRequest,
} from './toothNoteRecords';

const TABLE = 'dentalToothNotes';
/** Everything queued for a patient or its notes: a note change waits for all of it. */
const WAITED_KINDS: ReadonlySet<string> = new Set(['dental.patient.create', 'dental.patient.update', 'dental.tooth_note.upsert', 'dental.tooth_note.delete']);

function validated<T>(parse: () => T): T {
  try {
    return parse();
  } catch {
    throw new DentalOfflineWriteError('VALIDATION_ERROR');
  }
}

/** The patient's notes in the replica, newest first. */
export async function readLocalToothNotes(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string): Promise<DentalToothNote[]> {
  const rows = await listLocalDentalRows(db, scopeKey, TABLE);
  return rows
    .filter((row) => isNoteOf(row, partyId))
    .map((row) => noteFromRow(row, partyId))
    .filter((note): note is DentalToothNote => note !== null)
    .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}

function rowOf(note: DentalToothNote): Record<string, unknown> {
  return { ...note, patientPartyId: note.partyId };
}

export async function addToothNoteOffline(context: DentalOfflineWriteContext, partyId: string, input: { toothNumbers: number[]; noteText: string }): Promise<DentalToothNote> {
  requireOfflineKey(context);
  requirePermission(context, 'party:manage');
  await readEntityOrFail(context, 'dentalPatients', partyId, 'DENTAL_PATIENT_NOT_FOUND');
  const id = createUuidV7();
  const body = validated(() => CreateDentalToothNoteRequestSchema.parse({ ...input, id }));
  const now = (context.now?.() ?? new Date()).toISOString();
  const note: DentalToothNote = { id, partyId, noteText: body.noteText, toothNumbers: body.toothNumbers, manualOffsetX: null, manualOffsetY: null, createdAt: now, updatedAt: now };
  const replica = [await sealedPut(context, TABLE, 'tooth_note', id, rowOf(note))];
  await writeOffline(
    context,
    {
      kind: 'dental.tooth_note.upsert',
      entityType: 'tooth_note',
      entityId: id,
      payload: { tenantId: context.tenantId, partyId, body },
      dependsOn: await pendingOperationIdsFor(context.database, context.scopeKey, [partyId], WAITED_KINDS),
    },
    replica,
  );
  return note;
}

export async function changeToothNoteOffline(context: DentalOfflineWriteContext, partyId: string, noteId: string, input: UpdateDentalToothNoteRequest): Promise<DentalToothNote> {
  requireOfflineKey(context);
  requirePermission(context, 'party:manage');
  const row = await readEntityOrFail(context, TABLE, noteId, 'DENTAL_TOOTH_NOTE_NOT_FOUND');
  const current = isNoteOf(row, partyId) ? noteFromRow(row, partyId) : null;
  if (!current) throw new DentalOfflineWriteError('DENTAL_TOOTH_NOTE_NOT_FOUND');
  const body = validated(() => UpdateDentalToothNoteRequestSchema.parse(input));
  const note = { ...current, ...body, updatedAt: (context.now?.() ?? new Date()).toISOString() };
  const replica = [await sealedPut(context, TABLE, 'tooth_note', noteId, rowOf(note))];
  await writeOffline(
    context,
    {
      kind: 'dental.tooth_note.upsert',
      entityType: 'tooth_note',
      entityId: noteId,
      payload: { tenantId: context.tenantId, partyId, body: { ...body, id: noteId } },
      dependsOn: await pendingOperationIdsFor(context.database, context.scopeKey, [noteId, partyId], WAITED_KINDS),
      baseFields: Object.keys(body),
    },
    replica,
  );
  return note;
}

export async function deleteToothNoteOffline(context: DentalOfflineWriteContext, partyId: string, noteId: string): Promise<void> {
  requireOfflineKey(context);
  requirePermission(context, 'party:manage');
  const row = await readEntityOrFail(context, TABLE, noteId, 'DENTAL_TOOTH_NOTE_NOT_FOUND');
  if (!isNoteOf(row, partyId)) throw new DentalOfflineWriteError('DENTAL_TOOTH_NOTE_NOT_FOUND');
  await writeOffline(
    context,
    {
      kind: 'dental.tooth_note.delete',
      entityType: 'tooth_note',
      entityId: noteId,
      payload: { partyId, noteId },
      dependsOn: await pendingOperationIdsFor(context.database, context.scopeKey, [noteId, partyId], WAITED_KINDS),
    },
    [removal(context, TABLE, noteId)],
  );
}

/** Writes a note the service returned into the replica; a failure is ignored (the next pull brings it). */
export async function keepOnlineToothNote(target: ReplicaWriteTarget | null, note: DentalToothNote): Promise<void> {
  if (!target || !hasActiveCryptoKey(target.scopeKey)) return;
  await upsertLocalEntity(target, TABLE, 'tooth_note', note.id, rowOf(note)).catch(() => undefined);
}

/** Removes a note the service deleted from the replica; a failure is ignored (the next pull removes it). */
export async function forgetOnlineToothNote(target: ReplicaWriteTarget | null, noteId: string): Promise<void> {
  if (!target || !hasActiveCryptoKey(target.scopeKey)) return;
  await removeLocalEntity(target, TABLE, noteId).catch(() => undefined);
}
