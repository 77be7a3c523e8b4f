import { describe, expect, it, vi } from 'vitest';
import { upsertLocalEntity } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { SCOPE, TENANT, queuedOperations, offlineWriteFixture } from '../../../offline/pending/testPendingEnvironment';
import { createPatientOffline } from '../../patients/data/patientWriters';
import { addToothNoteOffline, changeToothNoteOffline, deleteToothNoteOffline, readLocalToothNotes } from './toothNoteWriters';

const NOW = new Date('2026-06-01T10:00:00.000Z');
const OTHER = '0190f000-0000-7000-8000-0000000000aa';
const fixture = offlineWriteFixture(NOW);

describe('tooth notes offline', () => {
  it('adds, moves and deletes a note of a patient created offline, each waiting for what came before', async () => {
    const patient = await createPatientOffline(fixture.context, { name: 'Sara', age: 30 });
    const note = await addToothNoteOffline(fixture.context, patient.partyId, { toothNumbers: [16, 17], noteText: '  Sensitive  ' });
    expect(await readLocalToothNotes(fixture.db, SCOPE, patient.partyId)).toEqual([note]);
    expect(note).toMatchObject({ noteText: 'Sensitive', manualOffsetX: null, createdAt: NOW.toISOString() });

    await changeToothNoteOffline(fixture.context, patient.partyId, note.id, { manualOffsetX: -12.5, manualOffsetY: 4 });
    expect((await readLocalToothNotes(fixture.db, SCOPE, patient.partyId))[0]).toMatchObject({ manualOffsetX: -12.5, manualOffsetY: 4, noteText: 'Sensitive' });
    await deleteToothNoteOffline(fixture.context, patient.partyId, note.id);
    expect(await readLocalToothNotes(fixture.db, SCOPE, patient.partyId)).toEqual([]);

    const [create, add, move, remove] = await queuedOperations(fixture.db);
    expect(add?.record).toMatchObject({ kind: 'dental.tooth_note.upsert', entityId: note.id, dependsOn: [create?.record.id] });
    expect(add?.payload).toEqual({ tenantId: TENANT, partyId: patient.partyId, body: { id: note.id, toothNumbers: [16, 17], noteText: 'Sensitive' } });
    expect(move?.record).toMatchObject({ baseFields: ['manualOffsetX', 'manualOffsetY'], dependsOn: [create?.record.id, add?.record.id] });
    expect(move?.payload.body).toEqual({ id: note.id, manualOffsetX: -12.5, manualOffsetY: 4 });
    expect(remove?.record).toMatchObject({ kind: 'dental.tooth_note.delete', dependsOn: [create?.record.id, add?.record.id, move?.record.id] });
    expect(remove?.payload).toEqual({ partyId: patient.partyId, noteId: note.id });
  });

  it.each<[string, 'put' | 'delete', (context: DentalOfflineWriteContext, partyId: string, noteId: string) => Promise<unknown>]>([
    ['add', 'put', (context, partyId) => addToothNoteOffline(context, partyId, { toothNumbers: [11], noteText: 'Chipped' })],
    ['change', 'put', (context, partyId, noteId) => changeToothNoteOffline(context, partyId, noteId, { noteText: 'Cracked' })],
    ['delete', 'delete', (context, partyId, noteId) => deleteToothNoteOffline(context, partyId, noteId)],
  ])('%s queues nothing and leaves the notes as they were when its replica write fails', async (_case, method, write) => {
    const patient = await createPatientOffline(fixture.context, { name: 'Sara', age: 30 });
    const note = await addToothNoteOffline(fixture.context, patient.partyId, { toothNumbers: [16], noteText: 'Sensitive' });
    const queued = await fixture.db.pendingOperations.count();
    const before = await fixture.db.dentalToothNotes.toArray();
    vi.spyOn(fixture.db.dentalToothNotes, method as 'put').mockRejectedValueOnce(new Error('QuotaExceededError'));
    await expect(write(fixture.context, patient.partyId, note.id)).rejects.toThrow('QuotaExceededError');
    vi.restoreAllMocks();
    expect(await fixture.db.pendingOperations.count()).toBe(queued);
    expect(await fixture.db.dentalToothNotes.toArray()).toEqual(before);
  });

  it('reads notes stored in older shapes, newest first, and only the patient’s own', async () => {
    const patient = '0190f000-0000-7000-8000-000000000001';
    await upsertLocalEntity(fixture.context, 'dentalToothNotes', 'tooth_note', 'n1', { id: 'n1', partyId: patient, toothId: 11, note: 'old', createdAt: '2026-01-01T00:00:00Z' });
    await upsertLocalEntity(fixture.context, 'dentalToothNotes', 'tooth_note', 'n2', { id: 'n2', patientPartyId: patient, toothIds: [21, 22], body: 'newer', createdAt: '2026-02-01T00:00:00Z' });
    await upsertLocalEntity(fixture.context, 'dentalToothNotes', 'tooth_note', 'n3', { id: 'n3', patientPartyId: OTHER, toothNumbers: [11], noteText: 'x', createdAt: '2026-03-01T00:00:00Z' });
    const notes = await readLocalToothNotes(fixture.db, SCOPE, patient);
    expect(notes.map((n) => [n.id, n.toothNumbers, n.noteText])).toEqual([
      ['n2', [21, 22], 'newer'],
      ['n1', [11], 'old'],
    ]);
  });

  it.each([
    ['a note for a patient the replica does not have', (c: DentalOfflineWriteContext) => addToothNoteOffline(c, OTHER, { toothNumbers: [11], noteText: 'x' }), 'DENTAL_PATIENT_NOT_FOUND'],
    ['a change of a missing note', (c: DentalOfflineWriteContext) => changeToothNoteOffline(c, OTHER, 'missing', { noteText: 'x' }), 'DENTAL_TOOTH_NOTE_NOT_FOUND'],
    ['a note on a tooth that does not exist', async (c: DentalOfflineWriteContext) => addToothNoteOffline(c, (await createPatientOffline(c, { name: 'A', age: 1 })).partyId, { toothNumbers: [19], noteText: 'x' }), 'VALIDATION_ERROR'],
  ])('refuses %s', async (_case, write, code) => {
    await expect(write(fixture.context)).rejects.toSatisfy((error) => error instanceof DentalOfflineWriteError && error.code === code);
  });
});
