import { describe, expect, it, vi } from 'vitest';
import { upsertLocalEntity } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { offlineWriteFixture, queuedOperations, SCOPE } from '../../../offline/pending/testPendingEnvironment';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import { readLocalDoctor, readLocalDoctorPayments, searchLocalDoctors } from './doctorLocal';
import {
  addDoctorServiceOffline,
  changeDoctorServiceOffline,
  createDoctorOffline,
  deleteDoctorOffline,
  disableDoctorServiceOffline,
  recordDoctorPaymentOffline,
  reverseDoctorPaymentOffline,
  updateDoctorOffline,
} from './doctorWriters';

const NOW = new Date('2026-06-01T10:00:00.000Z');
const MISSING = '0190f000-0000-7000-8000-0000000000aa';
const PATIENT = '0190f000-0000-7000-8000-0000000000bb';
const MONEY = { currency: 'ILS' as const, rates: { USD: '3.5', JOD: '5' } };
const fixture = offlineWriteFixture(NOW);

const refusedWith = (code: string) => (error: unknown) => error instanceof DentalOfflineWriteError && error.code === code;

async function addTreatment(id: string, fields: Record<string, unknown>): Promise<void> {
  await upsertLocalEntity(fixture.context, 'dentalTreatments', 'treatment', id, { id, partyId: PATIENT, createdAt: NOW.toISOString(), ...fields });
}

describe('doctor offline writers', () => {
  it('creates a doctor with its services, changes it, adds, changes and disables services, each waiting for what came before', async () => {
    const doctor = await createDoctorOffline(fixture.context, {
      name: '  Dr Lina  ',
      phone: '0591234567',
      customSpecialtyName: 'Implantology',
      schedule: [{ weekday: 'sunday', enabled: true, startTime: '09:00', endTime: '17:00' }],
      services: [
        { name: 'Cleaning', priceMinor: 15_000, currency: 'ILS' },
        { name: 'Crown', priceMinor: 90_000, currency: 'USD', commissionPercent: 40.5, active: false },
      ],
    });
    expect(doctor).toMatchObject({ name: 'Dr Lina', specialtyId: null, specialtyNameEn: 'Implantology', specialtyNameAr: 'Implantology', defaultCommissionPercent: 30, status: 'active' });
    const local = await readLocalDoctor(fixture.db, SCOPE, doctor.partyId, null);
    expect(local?.services.map((s) => [s.name, s.active, s.commissionPercent])).toEqual([
      ['Cleaning', true, null],
      ['Crown', false, 40.5],
    ]);

    await updateDoctorOffline(fixture.context, doctor.partyId, { defaultCommissionPercent: 35.25, status: 'inactive' });
    const added = await addDoctorServiceOffline(fixture.context, doctor.partyId, { name: 'Whitening', priceMinor: 30_000 });
    const [cleaning] = local?.services ?? [];
    await changeDoctorServiceOffline(fixture.context, doctor.partyId, cleaning?.id ?? '', { priceMinor: 16_000 });
    await disableDoctorServiceOffline(fixture.context, doctor.partyId, added.id);

    const after = await readLocalDoctor(fixture.db, SCOPE, doctor.partyId, null);
    expect(after).toMatchObject({ defaultCommissionPercent: 35.25, status: 'inactive', specialtyNameEn: 'Implantology' });
    expect(after?.services.map((s) => [s.name, s.priceMinor, s.active])).toEqual([
      ['Cleaning', 16_000, true],
      ['Crown', 90_000, false],
      ['Whitening', 30_000, false],
    ]);

    const [create, update, add, change, disable] = await queuedOperations(fixture.db);
    expect(create?.record).toMatchObject({ kind: 'dental.doctor.create', entityType: 'doctor', entityId: doctor.partyId });
    expect(create?.payload).toMatchObject({ partyId: doctor.partyId, serviceIds: local?.services.map((s) => s.id) });
    expect(update?.record).toMatchObject({ kind: 'dental.doctor.update', baseFields: ['status', 'defaultCommissionPercent'], dependsOn: [create?.record.id] });
    expect(add?.record).toMatchObject({ kind: 'dental.doctor_service.create', entityType: 'doctor_service', entityId: added.id, dependsOn: [create?.record.id, update?.record.id] });
    expect(add?.payload).toMatchObject({ partyId: doctor.partyId, serviceId: added.id, body: { name: 'Whitening', priceMinor: 30_000, currency: 'ILS', active: true } });
    expect(change?.record).toMatchObject({ kind: 'dental.doctor_service.update', baseFields: ['priceMinor'] });
    expect(disable?.record).toMatchObject({ kind: 'dental.doctor_service.deactivate', dependsOn: [create?.record.id, update?.record.id, add?.record.id] });
    expect(disable?.payload).toEqual({ partyId: doctor.partyId, serviceId: added.id });
  });

  it('records a payment up to what remains and refuses one above it; a reversal is final and repeatable', async () => {
    const doctor = await createDoctorOffline(fixture.context, { name: 'Dr Omar' });
    await addTreatment('t1', { treatmentPriceMinor: 100_000, currency: 'ILS', doctorAllocations: [{ doctorPartyId: doctor.partyId, doctorEarnedMinor: 30_000, currency: 'ILS' }] });
    await expect(recordDoctorPaymentOffline(fixture.context, doctor.partyId, { amountMinor: 30_001, currency: 'ILS' }, MONEY)).rejects.toSatisfy(refusedWith('DENTAL_DOCTOR_OVERPAYMENT'));
    const payment = await recordDoctorPaymentOffline(fixture.context, doctor.partyId, { amountMinor: 20_000, currency: 'ILS', note: '  ', paymentMethod: 'cash' }, MONEY);
    expect(payment).toMatchObject({ note: null, paidAt: NOW.toISOString(), provisional: true, reversedAt: null });
    await expect(recordDoctorPaymentOffline(fixture.context, doctor.partyId, { amountMinor: 10_001, currency: 'ILS' }, MONEY)).rejects.toSatisfy(refusedWith('DENTAL_DOCTOR_OVERPAYMENT'));

    const reversed = await reverseDoctorPaymentOffline(fixture.context, doctor.partyId, payment.id, { reason: 'typo' });
    expect(reversed.reversedAt).toBe(NOW.toISOString());
    expect(await reverseDoctorPaymentOffline(fixture.context, doctor.partyId, payment.id)).toMatchObject({ reversedAt: NOW.toISOString() });
    expect((await readLocalDoctorPayments(fixture.db, SCOPE, doctor.partyId)).map((p) => [p.id, p.reversedAt])).toEqual([[payment.id, NOW.toISOString()]]);

    const kinds = (await queuedOperations(fixture.db)).map(({ record, payload }) => [record.kind, record.entityId, payload.paymentId ?? null]);
    expect(kinds).toEqual([
      ['dental.doctor.create', doctor.partyId, null],
      ['dental.doctor_payment.create', payment.id, payment.id],
      ['dental.doctor_payment.reverse', payment.id, payment.id],
    ]);
    const summary = (await readLocalDoctor(fixture.db, SCOPE, doctor.partyId, MONEY))?.financialSummary;
    expect(summary).toMatchObject({ doctorEarnedMinor: 30_000, paidToDoctorMinor: 0, remainingPayableMinor: 30_000, provisional: false });
  });

  it('compares a payment in another currency with what remains in the display currency, as the service does', async () => {
    const doctor = await createDoctorOffline(fixture.context, { name: 'Dr Sami' });
    await addTreatment('t-ils', { treatmentPriceMinor: 20_000, currency: 'ILS', doctorAllocations: [{ doctorPartyId: doctor.partyId, doctorEarnedMinor: 5_000 }] });
    await addTreatment('t-usd', { treatmentPriceMinor: 1_000, currency: 'USD', doctorAllocations: [{ doctorPartyId: doctor.partyId, doctorEarnedMinor: 100 }] });
    await recordDoctorPaymentOffline(fixture.context, doctor.partyId, { amountMinor: 5_000, currency: 'ILS' }, MONEY);
    // 3.50 ILS remain: 1.01 USD is 3.535 ILS (3.54 half to even) and 3.51 ILS are too much; 1.00 USD is exactly 3.50 ILS.
    for (const over of [{ amountMinor: 101, currency: 'USD' as const }, { amountMinor: 351, currency: 'ILS' as const }]) {
      await expect(recordDoctorPaymentOffline(fixture.context, doctor.partyId, over, MONEY)).rejects.toSatisfy(refusedWith('DENTAL_DOCTOR_OVERPAYMENT'));
    }
    await recordDoctorPaymentOffline(fixture.context, doctor.partyId, { amountMinor: 100, currency: 'USD' }, MONEY);
    expect((await readLocalDoctor(fixture.db, SCOPE, doctor.partyId, MONEY))?.financialSummary).toMatchObject({
      // The same rows give the service's summary in its own test: 23,500 value and 5,350 earned.
      totalTreatmentValueMinor: 23_500,
      doctorEarnedMinor: 5_350,
      paidToDoctorMinor: 5_350,
      remainingPayableMinor: 0,
      provisional: true,
      includesConvertedAmounts: true,
    });
  });

  it('refuses deleting a doctor with a share, a payment or a visit in progress; otherwise removes it and cancels its open appointments', async () => {
    const withShare = await createDoctorOffline(fixture.context, { name: 'Dr Share' });
    await addTreatment('t-legacy', { treatmentPriceMinor: 5_000, currency: 'ILS', doctorPartyId: withShare.partyId, doctorEarnedMinor: 1_500 });
    await expect(deleteDoctorOffline(fixture.context, withShare.partyId)).rejects.toSatisfy(refusedWith('DENTAL_DOCTOR_HAS_HISTORY'));

    const inVisit = await createDoctorOffline(fixture.context, { name: 'Dr Visit' });
    await upsertLocalEntity(fixture.context, 'dentalVisits', 'visit', 'v1', { id: 'v1', doctorPartyId: inVisit.partyId, patientPartyId: PATIENT, status: 'in_progress' });
    await expect(deleteDoctorOffline(fixture.context, inVisit.partyId)).rejects.toSatisfy(refusedWith('DENTAL_VISIT_IN_PROGRESS'));

    const free = await createDoctorOffline(fixture.context, { name: 'Dr Free' });
    await upsertLocalEntity(fixture.context, 'dentalAppointments', 'appointment', 'a1', { id: 'a1', doctorPartyId: free.partyId, status: 'scheduled' });
    await upsertLocalEntity(fixture.context, 'dentalAppointments', 'appointment', 'a2', { id: 'a2', doctorPartyId: free.partyId, status: 'completed' });
    const queued = await fixture.db.pendingOperations.count();
    await deleteDoctorOffline(fixture.context, free.partyId);
    expect(await fixture.db.pendingOperations.count()).toBe(queued + 1);
    expect(await readLocalDoctor(fixture.db, SCOPE, free.partyId, null)).toBeNull();
    expect((await searchLocalDoctors(fixture.db, SCOPE, '')).doctors.map((d) => d.name)).toEqual(['Dr Share', 'Dr Visit']);
    const appointments = await listLocalDentalRows(fixture.db, SCOPE, 'dentalAppointments');
    expect(appointments.map((a) => [a.id, a.status]).sort()).toEqual([
      ['a1', 'cancelled'],
      ['a2', 'completed'],
    ]);
  });

  it.each<[string, 'put', (context: DentalOfflineWriteContext, partyId: string, serviceId: string) => Promise<unknown>]>([
    ['update', 'put', (c, partyId) => updateDoctorOffline(c, partyId, { name: 'Other' })],
    ['add service', 'put', (c, partyId) => addDoctorServiceOffline(c, partyId, { name: 'X', priceMinor: 1 })],
    ['change service', 'put', (c, partyId, serviceId) => changeDoctorServiceOffline(c, partyId, serviceId, { name: 'Y' })],
    ['disable service', 'put', (c, partyId, serviceId) => disableDoctorServiceOffline(c, partyId, serviceId)],
  ])('%s queues nothing and leaves the doctor as it was when its replica write fails', async (_case, method, write) => {
    const doctor = await createDoctorOffline(fixture.context, { name: 'Dr Lina', services: [{ name: 'Cleaning', priceMinor: 100 }] });
    const serviceId = (await readLocalDoctor(fixture.db, SCOPE, doctor.partyId, null))?.services[0]?.id ?? '';
    const queued = await fixture.db.pendingOperations.count();
    const before = await fixture.db.dentalDoctors.toArray();
    vi.spyOn(fixture.db.dentalDoctors, method).mockRejectedValueOnce(new Error('QuotaExceededError'));
    await expect(write(fixture.context, doctor.partyId, serviceId)).rejects.toThrow('QuotaExceededError');
    vi.restoreAllMocks();
    expect(await fixture.db.pendingOperations.count()).toBe(queued);
    expect(await fixture.db.dentalDoctors.toArray()).toEqual(before);
  });

  it.each<[string, (c: DentalOfflineWriteContext) => Promise<unknown>, string]>([
    ['an update of a doctor the replica does not have', (c) => updateDoctorOffline(c, MISSING, { name: 'x' }), 'DENTAL_DOCTOR_NOT_FOUND'],
    ['a service for a missing doctor', (c) => addDoctorServiceOffline(c, MISSING, { name: 'x', priceMinor: 1 }), 'DENTAL_DOCTOR_NOT_FOUND'],
    ['a payment to a missing doctor', (c) => recordDoctorPaymentOffline(c, MISSING, { amountMinor: 1 }, MONEY), 'DENTAL_DOCTOR_NOT_FOUND'],
    ['a change of a service the doctor does not have', async (c) => changeDoctorServiceOffline(c, (await createDoctorOffline(c, { name: 'A' })).partyId, MISSING, { name: 'x' }), 'DENTAL_DOCTOR_SERVICE_NOT_FOUND'],
    ['a reversal of a payment the doctor does not have', async (c) => reverseDoctorPaymentOffline(c, (await createDoctorOffline(c, { name: 'A' })).partyId, MISSING), 'DENTAL_PAYMENT_NOT_FOUND'],
    ['a commission above 100', (c) => createDoctorOffline(c, { name: 'A', defaultCommissionPercent: 100.5 }), 'VALIDATION_ERROR'],
    ['a percent with three decimals', (c) => createDoctorOffline(c, { name: 'A', defaultCommissionPercent: 33.333 }), 'VALIDATION_ERROR'],
    ['an enabled day ending before it starts', (c) => createDoctorOffline(c, { name: 'A', schedule: [{ weekday: 'monday', enabled: true, startTime: '17:00', endTime: '09:00' }] }), 'VALIDATION_ERROR'],
    [
      'two services differing only in case and spaces',
      (c) => createDoctorOffline(c, { name: 'A', services: [{ name: 'Crown', priceMinor: 1 }, { name: ' crown ', priceMinor: 2 }] }),
      'VALIDATION_ERROR',
    ],
    ['a payment without the permission', (c) => recordDoctorPaymentOffline({ ...c, hasPermission: (p) => p !== 'expense:finalize' }, MISSING, { amountMinor: 1 }, MONEY), 'PERMISSION_DENIED'],
  ])('refuses %s', async (_case, write, code) => {
    await expect(write(fixture.context)).rejects.toSatisfy(refusedWith(code));
  });

  it('accepts the same service name with different codes', async () => {
    const doctor = await createDoctorOffline(fixture.context, { name: 'A', services: [{ name: 'Crown', code: 'C1', priceMinor: 1 }, { name: 'crown', code: 'C2', priceMinor: 2 }] });
    expect(doctor.services).toHaveLength(2);
  });
});
