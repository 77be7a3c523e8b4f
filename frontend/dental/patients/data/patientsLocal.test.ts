import { beforeEach, describe, expect, it, vi } from 'vitest';
import { readEntity, upsertLocalEntity } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { SCOPE, TENANT, offlineWriteFixture, queuedOperations } from '../../../offline/pending/testPendingEnvironment';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import { searchLocalPatients } from './patientDirectory';
import { createPatientOffline, deletePatientOffline, updatePatientOffline } from './patientWriters';

const NOW = new Date('2026-05-01T08:00:00.000Z');
const id = (n: number) => `0190f000-0000-7000-8000-${String(n).padStart(12, '0')}`;

const fixture = offlineWriteFixture(NOW);

function putPatient(partyId: string, fields: Record<string, unknown>) {
  return upsertLocalEntity(fixture.context, 'dentalPatients', 'patient', partyId, { partyId, age: null, phone: null, gender: null, conditionNames: [], ...fields });
}

describe('searching the replica', () => {
  beforeEach(async () => {
    await putPatient(id(1), { name: 'ليلى حداد', phone: '0599123456' });
    await putPatient(id(2), { name: 'Omar Nasser', phone: '0781112222' });
    await putPatient(id(3), { name: 'أحمد خليل', phone: null, age: 40 });
    await putPatient(id(4), { name: 'omar Aziz', phone: '0505', conditionNames: ['Asthma'] });
    await putPatient(id(5), { name: 'Broken age', age: 'forty' });
    await upsertLocalEntity(fixture.context, 'dentalPatients', 'patient', id(6), { name: 'No party id' });
  });

  it.each([
    ['everyone by name, dropping rows without a party id or with an age that is not a number', '', ['omar Aziz', 'Omar Nasser', 'أحمد خليل', 'ليلى حداد']],
    ['a name in any letter case', 'OMAR', ['omar Aziz', 'Omar Nasser']],
    ['an Arabic name', 'خليل', ['أحمد خليل']],
    ['phone digits', '05', ['omar Aziz', 'ليلى حداد']],
    ['phone digits typed in Arabic-Indic', '٠٥٩٩', ['ليلى حداد']],
    ['nothing', 'zzz', []],
  ])('finds %s', async (_case, q, names) => {
    const answer = await searchLocalPatients(fixture.db, SCOPE, q);
    expect(answer.patients.map((patient) => patient.name)).toEqual(names);
    expect(answer).toMatchObject({ total: names.length, offset: 0, limit: 50 });
  });

  it('lists only the first 50 matches and counts them all', async () => {
    for (let n = 10; n < 70; n += 1) await putPatient(id(n), { name: `Patient ${n}` });
    const answer = await searchLocalPatients(fixture.db, SCOPE, 'patient');
    expect(answer.total).toBe(60);
    expect(answer.patients).toHaveLength(50);
    expect(answer.patients[0]?.name).toBe('Patient 10');
  });

  it('sees rows written and removed after an earlier search', async () => {
    expect((await searchLocalPatients(fixture.db, SCOPE, 'Nasser')).total).toBe(1);
    await putPatient(id(7), { name: 'Sami Nasser' });
    await fixture.db.dentalPatients.delete(`${SCOPE}:${id(2)}`);
    expect((await searchLocalPatients(fixture.db, SCOPE, 'Nasser')).patients.map((p) => p.name)).toEqual(['Sami Nasser']);
  });
});

describe('the offline writers', () => {
  it('create queues the validated body under a party id made here and shows the patient at once', async () => {
    const summary = await createPatientOffline(fixture.context, { name: ' Sara ', age: '٣٣', phone: '', conditions: ['asthma', 'Asthma'] });
    const [op] = await queuedOperations(fixture.db);
    expect(op?.record).toMatchObject({ kind: 'dental.patient.create', entityType: 'patient', entityId: summary.partyId });
    expect(op?.payload).toEqual({ body: { id: summary.partyId, name: 'Sara', age: 33, phone: null, conditions: ['asthma'], description: '' } });
    expect(await readEntity(fixture.context, 'dentalPatients', summary.partyId)).toMatchObject({ name: 'Sara', createdAt: NOW.toISOString(), updatedAt: NOW.toISOString() });
    expect((await searchLocalPatients(fixture.db, SCOPE, 'sara')).patients).toEqual([summary]);
  });

  it('update waits for the queued create, names its base fields and recomputes the condition names', async () => {
    const created = await createPatientOffline(fixture.context, { name: 'Sara', age: 33 });
    await updatePatientOffline(fixture.context, created.partyId, { phone: '٠٥٩٩', conditions: ['Diabetes'] });
    const [create, update] = await queuedOperations(fixture.db);
    expect(update?.record).toMatchObject({ kind: 'dental.patient.update', entityId: created.partyId, dependsOn: [create?.record.id], baseFields: ['phone', 'conditions'] });
    expect(update?.payload).toEqual({ tenantId: TENANT, partyId: created.partyId, body: { phone: '0599', conditions: ['Diabetes'] } });
    expect(await readEntity(fixture.context, 'dentalPatients', created.partyId)).toMatchObject({ name: 'Sara', phone: '0599', conditionNames: ['Diabetes'] });
  });

  it.each<[string, 'put' | 'delete', (context: DentalOfflineWriteContext) => Promise<unknown>]>([
    ['create', 'put', (context) => createPatientOffline(context, { name: 'Sara', age: 30 })],
    ['update', 'put', (context) => updatePatientOffline(context, id(1), { name: 'Sara Odeh' })],
    ['delete', 'delete', (context) => deletePatientOffline(context, id(1))],
  ])('%s queues nothing and leaves the replica as it was when its replica write fails', async (_case, method, write) => {
    await putPatient(id(1), { name: 'Sara' });
    const before = await fixture.db.dentalPatients.toArray();
    vi.spyOn(fixture.db.dentalPatients, method as 'put').mockRejectedValueOnce(new Error('QuotaExceededError'));
    await expect(write(fixture.context)).rejects.toThrow('QuotaExceededError');
    vi.restoreAllMocks();
    expect(await fixture.db.pendingOperations.count()).toBe(0);
    expect(await fixture.db.dentalPatients.toArray()).toEqual(before);
  });

  it('delete removes the patient, its notes and files, cancels its open appointments, and leaves its visits, its other appointments and other patients alone', async () => {
    await putPatient(id(1), { name: 'Kept' });
    await putPatient(id(2), { name: 'Deleted' });
    await upsertLocalEntity(fixture.context, 'dentalToothNotes', 'tooth_note', id(20), { id: id(20), patientPartyId: id(2), note: 'x' });
    await upsertLocalEntity(fixture.context, 'dentalToothNotes', 'tooth_note', id(21), { id: id(21), patientPartyId: id(1), note: 'y' });
    await upsertLocalEntity(fixture.context, 'dentalAppointments', 'appointment', id(22), { id: id(22), patientPartyId: id(2), status: 'scheduled' });
    await upsertLocalEntity(fixture.context, 'dentalAppointments', 'appointment', id(23), { id: id(23), patientPartyId: id(2), status: 'completed' });
    await upsertLocalEntity(fixture.context, 'dentalAppointments', 'appointment', id(24), { id: id(24), patientPartyId: id(1), status: 'arrived' });
    await upsertLocalEntity(fixture.context, 'dentalVisits', 'visit', id(25), { id: id(25), patientPartyId: id(2), status: 'voided' });
    await upsertLocalEntity(fixture.context, 'dentalPatientFiles', 'patient_file', id(26), { id: id(26), partyId: id(2), fileName: 'x-ray.png', createdAt: NOW.toISOString() });
    await deletePatientOffline(fixture.context, id(2));
    expect((await queuedOperations(fixture.db)).map((op) => [op.record.kind, op.payload])).toEqual([['dental.patient.delete', { partyId: id(2) }]]);
    expect((await listLocalDentalRows(fixture.db, SCOPE, 'dentalPatients')).map((row) => row.name)).toEqual(['Kept']);
    expect((await listLocalDentalRows(fixture.db, SCOPE, 'dentalToothNotes')).map((row) => row.id)).toEqual([id(21)]);
    expect((await listLocalDentalRows(fixture.db, SCOPE, 'dentalAppointments')).map((row) => [row.id, row.status])).toEqual([
      [id(22), 'cancelled'],
      [id(23), 'completed'],
      [id(24), 'arrived'],
    ]);
    expect((await readEntity(fixture.context, 'dentalAppointments', id(22)))?.updatedAt).toBe(NOW.toISOString());
    expect((await listLocalDentalRows(fixture.db, SCOPE, 'dentalVisits')).map((row) => row.id)).toEqual([id(25)]);
    expect(await listLocalDentalRows(fixture.db, SCOPE, 'dentalPatientFiles')).toEqual([]);
  });

  describe('delete refused as the service refuses it', () => {
    const PATIENT = id(2);
    /** A patient with a visit in progress, a treatment and an open appointment, each removable by the case. */
    async function putHistory(leave: { visit?: boolean; treatment?: boolean; payment?: boolean }) {
      await putPatient(PATIENT, { name: 'Busy' });
      await upsertLocalEntity(fixture.context, 'dentalToothNotes', 'tooth_note', id(30), { id: id(30), patientPartyId: PATIENT, note: 'x' });
      await upsertLocalEntity(fixture.context, 'dentalAppointments', 'appointment', id(31), { id: id(31), patientPartyId: PATIENT, status: 'confirmed' });
      if (leave.visit !== false) await upsertLocalEntity(fixture.context, 'dentalVisits', 'visit', id(32), { id: id(32), patientPartyId: PATIENT, status: 'in_progress' });
      if (leave.treatment !== false) await upsertLocalEntity(fixture.context, 'dentalTreatments', 'treatment', id(33), { id: id(33), partyId: PATIENT, priceMinor: 100 });
      if (leave.payment) await upsertLocalEntity(fixture.context, 'dentalPatientPayments', 'patient_payment', id(34), { id: id(34), partyId: PATIENT, amountMinor: 100 });
    }

    it.each([
      ['a visit in progress (before its treatment)', {}, 'DENTAL_VISIT_IN_PROGRESS'],
      ['a treatment', { visit: false }, 'PATIENT_HAS_HISTORY'],
      ['a payment', { visit: false, treatment: false, payment: true }, 'PATIENT_HAS_HISTORY'],
    ])('with %s: nothing queued, nothing in the replica changed', async (_case, leave, code) => {
      await putHistory(leave);
      await expect(deletePatientOffline(fixture.context, PATIENT)).rejects.toSatisfy((error) => error instanceof DentalOfflineWriteError && error.code === code);
      expect(await queuedOperations(fixture.db)).toEqual([]);
      expect(await readEntity(fixture.context, 'dentalPatients', PATIENT)).toMatchObject({ name: 'Busy' });
      expect(await readEntity(fixture.context, 'dentalToothNotes', id(30))).not.toBeNull();
      expect(await readEntity(fixture.context, 'dentalAppointments', id(31))).toMatchObject({ status: 'confirmed' });
    });

    it('not for another patient’s history, nor for a deleted treatment', async () => {
      await putHistory({ visit: false, treatment: false });
      await upsertLocalEntity(fixture.context, 'dentalVisits', 'visit', id(35), { id: id(35), patientPartyId: id(1), status: 'in_progress' });
      await upsertLocalEntity(fixture.context, 'dentalTreatments', 'treatment', id(36), { id: id(36), partyId: id(1) });
      await upsertLocalEntity(fixture.context, 'dentalTreatments', 'treatment', id(37), { id: id(37), partyId: PATIENT, deletedAt: NOW.toISOString() });
      await deletePatientOffline(fixture.context, PATIENT);
      expect((await queuedOperations(fixture.db)).map((op) => op.record.kind)).toEqual(['dental.patient.delete']);
      expect(await readEntity(fixture.context, 'dentalAppointments', id(31))).toMatchObject({ status: 'cancelled' });
    });
  });

  it.each([
    ['update of a patient the replica does not have', (c: DentalOfflineWriteContext) => updatePatientOffline(c, id(9), { name: 'x' }), 'DENTAL_PATIENT_NOT_FOUND'],
    ['delete of a patient the replica does not have', (c: DentalOfflineWriteContext) => deletePatientOffline(c, id(9)), 'DENTAL_PATIENT_NOT_FOUND'],
    ['create without party:manage', (c: DentalOfflineWriteContext) => createPatientOffline({ ...c, hasPermission: () => false }, { name: 'x', age: 1 }), 'PERMISSION_DENIED'],
    ['create with an age out of range', (c: DentalOfflineWriteContext) => createPatientOffline(c, { name: 'x', age: 151 }), 'VALIDATION_ERROR'],
  ])('refuses %s and queues nothing', async (_case, write, code) => {
    await expect(write(fixture.context)).rejects.toSatisfy((error) => error instanceof DentalOfflineWriteError && error.code === code);
    expect(await queuedOperations(fixture.db)).toEqual([]);
  });
});
