/**
 * The tooth notes' replica reader and offline writers: a note is added or
 * changed by "dental.tooth_note.upsert" and removed by "dental.tooth_note.delete",
 * each waiting for the queued changes of its note and patient, and applied to
 * the replica at once, in the transaction that queues it.
 */
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import type { LocalDatabase } from '../../../offline/localDatabase';
import { readEntityOrFail, type ReplicaWriteTarget } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { removal, sealedPut } from '../../../offline/pending/replicaChanges';
import type { LocalScopeKey } from '../../../offline/scopeKey';
import { createUuidV7 } from '../../../offline/uuidV7';
import { forgetOnlineEntity, keepOnlineRow, queueAreaChange, startOfflineWrite, validatedBody, writeTimeOf } from '../../shared/data/offlineWriter';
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

const MANAGE = 'party:manage';
const waitsForNote = (...entityIds: string[]) => ({ entityIds, kinds: WAITED_KINDS });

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
  startOfflineWrite(context, MANAGE);
  await readEntityOrFail(context, 'dentalPatients', partyId, 'DENTAL_PATIENT_NOT_FOUND');
  const id = createUuidV7();
  const body = validatedBody(() => CreateDentalToothNoteRequestSchema.parse({ ...input, id }));
  const now = writeTimeOf(context);
  const note: DentalToothNote = { id, partyId, noteText: body.noteText, toothNumbers: body.toothNumbers, manualOffsetX: null, manualOffsetY: null, createdAt: now, updatedAt: now };
  const replica = [await sealedPut(context, TABLE, 'tooth_note', id, rowOf(note))];
  await queueAreaChange(context, { kind: 'dental.tooth_note.upsert', entityId: id, payload: { tenantId: context.tenantId, partyId, body }, waitsFor: waitsForNote(partyId) }, replica);
  return note;
}

export async function changeToothNoteOffline(context: DentalOfflineWriteContext, partyId: string, noteId: string, input: UpdateDentalToothNoteRequest): Promise<DentalToothNote> {
  startOfflineWrite(context, MANAGE);
  const row = await readEntityOrFail(context, TABLE, noteId, 'DENTAL_TOOTH_NOTE_NOT_FOUND');
  const current = isNoteOf(row, partyId) ? noteFromRow(row, partyId) : null;
  if (!current) throw new DentalOfflineWriteError('DENTAL_TOOTH_NOTE_NOT_FOUND');
  const body = validatedBody(() => UpdateDentalToothNoteRequestSchema.parse(input));
  const note = { ...current, ...body, updatedAt: writeTimeOf(context) };
  const replica = [await sealedPut(context, TABLE, 'tooth_note', noteId, rowOf(note))];
  const payload = { tenantId: context.tenantId, partyId, body: { ...body, id: noteId } };
  await queueAreaChange(context, { kind: 'dental.tooth_note.upsert', entityId: noteId, payload, waitsFor: waitsForNote(noteId, partyId), baseFields: Object.keys(body) }, replica);
  return note;
}

export async function deleteToothNoteOffline(context: DentalOfflineWriteContext, partyId: string, noteId: string): Promise<void> {
  startOfflineWrite(context, MANAGE);
  const row = await readEntityOrFail(context, TABLE, noteId, 'DENTAL_TOOTH_NOTE_NOT_FOUND');
  if (!isNoteOf(row, partyId)) throw new DentalOfflineWriteError('DENTAL_TOOTH_NOTE_NOT_FOUND');
  await queueAreaChange(context, { kind: 'dental.tooth_note.delete', entityId: noteId, payload: { partyId, noteId }, waitsFor: waitsForNote(noteId, partyId) }, [removal(context, TABLE, noteId)]);
}

/** Writes a note the service returned into the replica; a failure is ignored (the next pull brings it). */
export function keepOnlineToothNote(target: ReplicaWriteTarget | null, note: DentalToothNote): Promise<void> {
  return keepOnlineRow(target, TABLE, 'tooth_note', note.id, rowOf(note));
}

/** Removes a note the service deleted from the replica; a failure is ignored (the next pull removes it). */
export function forgetOnlineToothNote(target: ReplicaWriteTarget | null, noteId: string): Promise<void> {
  return forgetOnlineEntity(target, TABLE, noteId);
}
