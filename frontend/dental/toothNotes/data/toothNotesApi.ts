/** The clinic service's tooth-note calls of one patient. */
import { jsonRequest, parsedJsonRequest } from '../../../foundation/api/apiClient';
import { jsonBody } from '../../../foundation/api/jsonBody';
import { ToothNoteAnswerSchema, ToothNoteListSchema, type CreateDentalToothNoteRequest, type DentalToothNote, type UpdateDentalToothNoteRequest } from './toothNoteRecords';

function notesPath(partyId: string, noteId?: string): string {
  const base = `/tenant/dental/patients/${encodeURIComponent(partyId)}/tooth-notes`;
  return noteId === undefined ? base : `${base}/${encodeURIComponent(noteId)}`;
}

export async function listToothNotesOnline(tenantId: string, partyId: string): Promise<DentalToothNote[]> {
  return (await parsedJsonRequest(notesPath(partyId), ToothNoteListSchema, { tenantId })).notes;
}

export async function createToothNoteOnline(tenantId: string, partyId: string, body: CreateDentalToothNoteRequest & { id: string }): Promise<DentalToothNote> {
  return (await parsedJsonRequest(notesPath(partyId), ToothNoteAnswerSchema, { tenantId, method: 'POST', body: jsonBody(body) })).note;
}

export async function updateToothNoteOnline(tenantId: string, partyId: string, noteId: string, body: UpdateDentalToothNoteRequest): Promise<DentalToothNote> {
  return (await parsedJsonRequest(notesPath(partyId, noteId), ToothNoteAnswerSchema, { tenantId, method: 'PATCH', body: jsonBody(body) })).note;
}

export async function deleteToothNoteOnline(tenantId: string, partyId: string, noteId: string): Promise<void> {
  await jsonRequest(notesPath(partyId, noteId), { tenantId, method: 'DELETE' });
}
