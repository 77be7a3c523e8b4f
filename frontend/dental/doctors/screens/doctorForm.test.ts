import { describe, expect, it } from 'vitest';
import type { DentalDoctorDetail } from '../data/doctorRecords';
import {
  createRequestOf,
  CUSTOM_SPECIALTY,
  editPlanOf,
  emptyDoctorForm,
  errorsFromRefusal,
  formFromDoctor,
  newServiceRow,
  percentInput,
  removeField,
  showField,
  toggleAllDays,
  toggleDay,
  type DoctorFormValues,
} from './doctorForm';

const NOW = new Date('2026-03-10T12:00:00Z');

const doctor: DentalDoctorDetail = {
  partyId: 'd1',
  name: 'Dr Lina',
  phone: '0591234567',
  email: null,
  specialtyId: 'orthodontics',
  specialtyNameEn: 'Orthodontics',
  specialtyNameAr: 'تقويم',
  gender: 'female',
  status: 'active',
  defaultCommissionPercent: 30,
  secondaryPhone: null,
  subSpecialty: null,
  licenseNumber: null,
  nationalId: null,
  dateOfBirth: '1986-07-15',
  address: null,
  notes: '',
  schedule: [{ weekday: 'monday', enabled: true, startTime: '09:00', endTime: '17:00' }],
  services: [
    { id: 's1', partyId: 'd1', name: 'Cleaning', code: null, priceMinor: 15_000, currency: 'ILS', commissionPercent: null, active: true, notes: null, createdAt: '', updatedAt: '' },
    { id: 's2', partyId: 'd1', name: 'Crown', code: null, priceMinor: 90_000, currency: 'USD', commissionPercent: 40, active: true, notes: null, createdAt: '', updatedAt: '' },
  ],
  financialSummary: null,
  workHistory: [],
  createdAt: '',
  updatedAt: '',
};

const named = (changes: Partial<DoctorFormValues> = {}): DoctorFormValues => ({ ...emptyDoctorForm(), name: '  Dr Omar ', ...changes });

describe('doctor form', () => {
  it('builds the add request: trimmed name, age as the first of January, hidden details as null, the seven days, named service rows only', () => {
    const services = [
      { ...newServiceRow('ILS'), name: ' Cleaning ', price: '150.5' },
      { ...newServiceRow('JOD'), name: 'Crown', price: '', commissionType: 'custom' as const, commissionValue: '33.33' },
      { ...newServiceRow('ILS'), name: '   ', price: '10' },
    ];
    const values = toggleDay(named({ age: '40', phone: ' 0591234567 ', services }), 'sunday');
    const { request } = createRequestOf(values, NOW);
    expect(request).toMatchObject({ name: 'Dr Omar', phone: '0591234567', dateOfBirth: '1986-01-01', email: null, notes: '', status: 'active', defaultCommissionPercent: 30, specialtyId: null });
    expect(request?.schedule).toHaveLength(7);
    expect(request?.schedule?.[0]).toEqual({ weekday: 'sunday', enabled: true, startTime: '09:00', endTime: '17:00' });
    expect(request?.schedule?.[1]).toEqual({ weekday: 'monday', enabled: false, startTime: null, endTime: null });
    expect(request?.services).toEqual([
      { name: 'Cleaning', code: null, priceMinor: 15_050, currency: 'ILS', commissionPercent: null, active: true, notes: null },
      { name: 'Crown', code: null, priceMinor: 0, currency: 'JOD', commissionPercent: 33.33, active: true, notes: null },
    ]);
  });

  it.each<[string, Partial<DoctorFormValues>, string, string]>([
    ['an age above 150', { age: '151' }, 'age', 'form.validation.invalid'],
    ['a shown commission above 100', { shown: ['commission'], commission: '100.5' }, 'commission', 'dental.doctor.commissionRange'],
    ['a shown commission that is no number', { shown: ['commission'], commission: 'abc' }, 'commission', 'dental.doctor.commissionRange'],
    ['a commission with three decimals', { shown: ['commission'], commission: '33.333' }, 'commission', 'dental.doctor.commissionRange'],
    ['a shown e-mail without a domain dot', { shown: ['email'], email: 'lina@clinic' }, 'email', 'form.validation.invalid'],
    ['a custom specialty without a name', { shown: ['specialty'], specialty: CUSTOM_SPECIALTY, customSpecialtyName: ' ' }, 'customSpecialtyName', 'form.validation.required'],
    ['an empty name', { name: '  ' }, 'name', 'form.validation.required'],
  ])('refuses %s and sends nothing', (_case, changes, field, message) => {
    const { errors, request } = createRequestOf(named(changes), NOW);
    expect(request).toBeNull();
    expect(errors.fields).toEqual({ [field]: message });
  });

  it.each<[string, Partial<ReturnType<typeof newServiceRow>>, string, string]>([
    ['a custom commission outside 0–100', { commissionType: 'custom', commissionValue: '120' }, 'commission', 'dental.doctor.commissionRange'],
    ['an empty custom commission (never sent as 0 %)', { commissionType: 'custom', commissionValue: '' }, 'commission', 'dental.doctor.commissionRange'],
    ['a price above the allowed range', { price: '99999999.99' }, 'price', 'dental.doctor.service.priceRange'],
  ])('refuses a service row with %s', (_case, changes, field, message) => {
    const row = { ...newServiceRow('ILS'), name: 'Crown', ...changes };
    const { errors, request } = createRequestOf(named({ services: [row] }), NOW);
    expect(request).toBeNull();
    expect(errors.services[row.key]).toEqual({ [field]: message });
  });

  it('shows and removes details as a group, resetting what is removed', () => {
    let values = showField(named(), 'subSpecialty');
    expect(values.shown).toEqual(['specialty', 'subSpecialty']);
    values = removeField({ ...values, specialty: 'orthodontics', subSpecialty: 'Kids' }, 'specialty');
    expect(values).toMatchObject({ shown: [], specialty: '', subSpecialty: '' });
    values = removeField({ ...showField(showField(values, 'commission'), 'status'), commission: '12', status: 'inactive' }, 'commission');
    expect(values).toMatchObject({ shown: ['status'], commission: '30', status: 'inactive' });
    expect(removeField(values, 'status').status).toBe('active');
  });

  it('switches every day on with "All", then off again; a day keeps the hours it had', () => {
    const on = toggleAllDays(named());
    expect(Object.values(on.schedule).every((day) => day.enabled && day.startTime === '09:00')).toBe(true);
    const off = toggleAllDays(on);
    expect(Object.values(off.schedule).some((day) => day.enabled)).toBe(false);
    const custom = { ...off, schedule: { ...off.schedule, friday: { enabled: false, startTime: '08:00', endTime: '12:00' } } };
    expect(toggleDay(custom, 'friday').schedule.friday).toEqual({ enabled: true, startTime: '08:00', endTime: '12:00' });
  });

  it.each([
    ['12.345', '12.34'],
    ['٣٣٫٣', '33.3'],
    ['٣٣.٣', '33.3'],
    ['1000', '100'],
    ['4,5', '4.5'],
  ])('a typed percent %s reads %s', (typed, kept) => {
    expect(percentInput(typed)).toBe(kept);
  });

  describe('editing', () => {
    it('sends dateOfBirth only when the age changed, and the phone only when not empty', () => {
      const form = formFromDoctor(doctor, NOW);
      expect(form.age).toBe('40');
      const unchanged = editPlanOf(form, doctor, NOW).plan?.doctor;
      expect(unchanged).not.toHaveProperty('dateOfBirth');
      expect(editPlanOf({ ...form, age: '41' }, doctor, NOW).plan?.doctor.dateOfBirth).toBe('1985-01-01');
      expect(editPlanOf({ ...form, phone: '' }, doctor, NOW).plan?.doctor).not.toHaveProperty('phone');
    });

    it('changes listed services, adds new rows and disables a removed row once the doctor is saved', () => {
      const form = formFromDoctor(doctor, NOW);
      const [cleaning] = form.services;
      const added = { ...newServiceRow('ILS'), name: 'Whitening', price: '300' };
      const { plan } = editPlanOf({ ...form, services: [{ ...cleaning!, price: '160' }, added] }, doctor, NOW);
      expect(plan?.services).toEqual([
        { kind: 'change', serviceId: 's1', body: expect.objectContaining({ priceMinor: 16_000, currency: 'ILS', commissionPercent: null }) },
        { kind: 'add', body: expect.objectContaining({ name: 'Whitening', priceMinor: 30_000 }) },
        { kind: 'disable', serviceId: 's2' },
      ]);
    });

    it.each([
      ['17:00–09:00', { enabled: true, startTime: '17:00', endTime: '09:00' }, 'dental.doctor.schedule.endAfterStart'],
      ['missing hours', { enabled: true, startTime: '', endTime: '17:00' }, 'dental.doctor.schedule.needsTimes'],
      ['a malformed time', { enabled: true, startTime: '9:00', endTime: '17:00' }, 'dental.doctor.schedule.invalidTime'],
    ])('refuses an enabled day with %s before sending anything', (_case, day, message) => {
      const form = formFromDoctor(doctor, NOW);
      const { errors, plan } = editPlanOf({ ...form, schedule: { ...form.schedule, tuesday: day } }, doctor, NOW);
      expect(plan).toBeNull();
      expect(errors.days).toEqual({ tuesday: message });
    });

    it('a bad service row stops the whole save, the doctor’s update included', () => {
      const form = formFromDoctor(doctor, NOW);
      const broken = form.services.map((row) => (row.id === 's2' ? { ...row, commissionValue: '101' } : row));
      const { plan, errors } = editPlanOf({ ...form, name: 'Renamed', services: broken }, doctor, NOW);
      expect(plan).toBeNull();
      expect(errors.services.s2).toEqual({ commission: 'dental.doctor.commissionRange' });
    });
  });

  it('places the service’s refused fields under their fields, days and named service rows', () => {
    const rows = [
      { ...newServiceRow('ILS'), name: '' },
      { ...newServiceRow('ILS'), name: 'Crown' },
    ];
    const refused = [{ field: 'phone' }, { field: 'dateOfBirth' }, { field: 'defaultCommissionPercent' }, { field: 'schedule.2.endTime' }, { field: 'services.0.priceMinor' }, { field: 'licenseNumber' }];
    const errors = errorsFromRefusal(refused, named({ services: rows }));
    expect(errors.fields).toEqual({ phone: 'form.validation.invalid', age: 'form.validation.invalid', commission: 'dental.doctor.commissionRange' });
    expect(errors.days).toEqual({ tuesday: 'dental.doctor.schedule.invalidTime' });
    expect(errors.services).toEqual({ [rows[1]!.key]: { price: 'dental.doctor.service.priceRange' } });
  });
});
