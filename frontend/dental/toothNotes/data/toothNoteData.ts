/** A patient's tooth notes: the read (an error is an error, never an empty chart) and the three writes along the device's path. */
import { useQueryClient } from '@tanstack/react-query';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import type { DentalToothNote, UpdateDentalToothNoteRequest } from './toothNoteRecords';
import { createToothNoteOnline, deleteToothNoteOnline, listToothNotesOnline, updateToothNoteOnline } from './toothNotesApi';
import { addToothNoteOffline, changeToothNoteOffline, deleteToothNoteOffline, forgetOnlineToothNote, keepOnlineToothNote, readLocalToothNotes } from './toothNoteWriters';
import type { DentalReadResult } from '../../../offline/replica/dentalReadPath';
import { createUuidV7 } from '../../../offline/uuidV7';
import { dentalKeys } from '../../shared/data/dentalQueryKeys';
import { usePatientPartQuery } from '../../shared/data/usePatientPartQuery';

export function useToothNotes(access: ClinicDataAccess, partyId: string) {
  return usePatientPartQuery<DentalToothNote[]>(access, partyId, 'tooth-notes', {
    fetch: (tenant) => listToothNotesOnline(tenant, partyId),
    local: ({ database, scopeKey }) => readLocalToothNotes(database, scopeKey, partyId),
  });
}

export type ToothNoteChange = { kind: 'add'; toothNumbers: number[]; noteText: string } | { kind: 'change'; noteId: string; body: UpdateDentalToothNoteRequest } | { kind: 'delete'; noteId: string };

async function applyChange(access: ClinicDataAccess, partyId: string, change: ToothNoteChange): Promise<void> {
  const offline = access.offlineWrite;
  const tenant = access.tenantId ?? '';
  switch (change.kind) {
    case 'add':
      if (offline) return void (await addToothNoteOffline(offline, partyId, change));
      return keepOnlineToothNote(access.replica, await createToothNoteOnline(tenant, partyId, { id: createUuidV7(), toothNumbers: change.toothNumbers, noteText: change.noteText.trim() }));
    case 'change':
      if (offline) return void (await changeToothNoteOffline(offline, partyId, change.noteId, change.body));
      return keepOnlineToothNote(access.replica, await updateToothNoteOnline(tenant, partyId, change.noteId, change.body));
    case 'delete':
      if (offline) return deleteToothNoteOffline(offline, partyId, change.noteId);
      await deleteToothNoteOnline(tenant, partyId, change.noteId);
      return forgetOnlineToothNote(access.replica, change.noteId);
  }
}

function overlay(notes: readonly DentalToothNote[], partyId: string, change: ToothNoteChange): DentalToothNote[] {
  const now = new Date().toISOString();
  switch (change.kind) {
    case 'add':
      return [{ id: `pending-${now}`, partyId, noteText: change.noteText.trim(), toothNumbers: change.toothNumbers, manualOffsetX: null, manualOffsetY: null, createdAt: now, updatedAt: now }, ...notes];
    case 'change':
      return notes.map((note) => (note.id === change.noteId ? { ...note, ...change.body, updatedAt: now } : note));
    case 'delete':
      return notes.filter((note) => note.id !== change.noteId);
  }
}

/** Applies a change to the notes on screen at once, then makes it, then reads the notes again (which drops the overlay). */
export function useToothNoteChange(access: ClinicDataAccess, partyId: string) {
  const queryClient = useQueryClient();
  const queryKey = [...dentalKeys.patientPart(access.tenantId ?? '', partyId, 'tooth-notes')];
  return async (change: ToothNoteChange): Promise<void> => {
    const before = queryClient.getQueryData<DentalReadResult<DentalToothNote[]>>(queryKey);
    if (before) queryClient.setQueryData(queryKey, { ...before, data: overlay(before.data, partyId, change) });
    try {
      await applyChange(access, partyId, change);
    } finally {
      await queryClient.invalidateQueries({ queryKey });
    }
  };
}
