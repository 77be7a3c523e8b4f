/**
 * The doctor forms (the add dialog and the record's edit form): what their
 * fields hold, which details are shown, and the checks and requests of a save.
 * Every check runs before anything is sent; a refused field is named with the
 * message shown under it, and the typed values stay as they are.
 */
import { normalizeDigits } from '../../../foundation/i18n/digits';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { isCurrencyCode, type CurrencyCode } from '../../shared/money/currencies';
import { moneyMajorToMinor, moneyMinorToMajor } from '../../shared/money/moneyInput';
import { ageFromDateOfBirth, dateOfBirthFromAge, WEEKDAYS, type DentalDoctorDetail, type DentalDoctorGender, type DoctorStatus, type Weekday } from '../data/doctorRecords';
import { MAX_PRICE_MINOR, ScheduleEntryInputSchema, type CreateDentalDoctorInput, type DoctorServiceInputValues, type ScheduleEntryInput, type UpdateDentalDoctorInput } from '../data/doctorRequests';
import { DEFAULT_COMMISSION_PERCENT, isCommissionPercent } from '../data/doctorShares';
import { phoneNumberSchema } from '../../patients/data/patientRequests';

export const OPTIONAL_FIELDS = ['secondaryPhone', 'email', 'specialty', 'subSpecialty', 'nationalId', 'address', 'status', 'commission', 'notes'] as const;
export type OptionalField = (typeof OPTIONAL_FIELDS)[number];

/** The specialty choice that asks for a name of its own. */
export const CUSTOM_SPECIALTY = '__custom__';
export const DAY_START = '09:00';
export const DAY_END = '17:00';
export const MAX_AGE = 150;

export interface ScheduleDay {
  enabled: boolean;
  startTime: string;
  endTime: string;
}

export interface ServiceRow {
  /** The row's own key on screen. */
  key: string;
  /** The service's id when the row shows an existing service. */
  id: string | null;
  name: string;
  price: string;
  currency: CurrencyCode;
  commissionType: 'default' | 'custom';
  commissionValue: string;
  active: boolean;
}

export interface DoctorFormValues {
  name: string;
  phone: string;
  age: string;
  gender: '' | DentalDoctorGender;
  shown: readonly OptionalField[];
  secondaryPhone: string;
  email: string;
  /** A catalogue key, CUSTOM_SPECIALTY, or "" for none. */
  specialty: string;
  customSpecialtyName: string;
  subSpecialty: string;
  nationalId: string;
  address: string;
  status: DoctorStatus;
  commission: string;
  notes: string;
  schedule: Readonly<Record<Weekday, ScheduleDay>>;
  services: readonly ServiceRow[];
}

export type DoctorField = 'name' | 'phone' | 'age' | 'secondaryPhone' | 'email' | 'customSpecialtyName' | 'commission';
export interface ServiceRowErrors {
  name?: MessageKey;
  price?: MessageKey;
  commission?: MessageKey;
}
export interface DoctorFormErrors {
  fields: Partial<Record<DoctorField, MessageKey>>;
  days: Partial<Record<Weekday, MessageKey>>;
  services: Readonly<Record<string, ServiceRowErrors>>;
}

export const NO_ERRORS: DoctorFormErrors = { fields: {}, days: {}, services: {} };

export function hasErrors(errors: DoctorFormErrors): boolean {
  return Object.keys(errors.fields).length > 0 || Object.keys(errors.days).length > 0 || Object.values(errors.services).some((row) => Object.keys(row).length > 0);
}

function offDays(): Record<Weekday, ScheduleDay> {
  return Object.fromEntries(WEEKDAYS.map((day) => [day, { enabled: false, startTime: '', endTime: '' }])) as Record<Weekday, ScheduleDay>;
}

export function emptyDoctorForm(): DoctorFormValues {
  return {
    name: '',
    phone: '',
    age: '',
    gender: '',
    shown: [],
    secondaryPhone: '',
    email: '',
    specialty: '',
    customSpecialtyName: '',
    subSpecialty: '',
    nationalId: '',
    address: '',
    status: 'active',
    commission: String(DEFAULT_COMMISSION_PERCENT),
    notes: '',
    schedule: offDays(),
    services: [],
  };
}

let rowCounter = 0;
export function newServiceRow(currency: CurrencyCode): ServiceRow {
  rowCounter += 1;
  return { key: `new-${rowCounter}`, id: null, name: '', price: '', currency, commissionType: 'default', commissionValue: '', active: true };
}

/** What a removed detail goes back to. */
const RESET: Readonly<Partial<Record<OptionalField, Partial<DoctorFormValues>>>> = {
  secondaryPhone: { secondaryPhone: '' },
  email: { email: '' },
  specialty: { specialty: '', customSpecialtyName: '' },
  subSpecialty: { subSpecialty: '' },
  nationalId: { nationalId: '' },
  address: { address: '' },
  status: { status: 'active' },
  commission: { commission: String(DEFAULT_COMMISSION_PERCENT) },
  notes: { notes: '' },
};

/** Shows a detail; the sub-specialty brings the specialty with it. */
export function showField(values: DoctorFormValues, field: OptionalField): DoctorFormValues {
  const adding: OptionalField[] = field === 'subSpecialty' ? ['specialty', 'subSpecialty'] : [field];
  return { ...values, shown: OPTIONAL_FIELDS.filter((entry) => values.shown.includes(entry) || adding.includes(entry)) };
}

/** Hides a detail and resets it; removing the specialty removes the sub-specialty too. */
export function removeField(values: DoctorFormValues, field: OptionalField): DoctorFormValues {
  const removing: OptionalField[] = field === 'specialty' ? ['specialty', 'subSpecialty'] : [field];
  return removing.reduce<DoctorFormValues>((next, entry) => ({ ...next, ...RESET[entry] }), { ...values, shown: values.shown.filter((entry) => !removing.includes(entry)) });
}

/** A day switched on gets 09:00–17:00 when it had no times. */
export function toggleDay(values: DoctorFormValues, day: Weekday): DoctorFormValues {
  const current = values.schedule[day];
  const enabled = !current.enabled;
  const times = enabled && current.startTime === '' && current.endTime === '' ? { startTime: DAY_START, endTime: DAY_END } : {};
  return { ...values, schedule: { ...values.schedule, [day]: { ...current, enabled, ...times } } };
}

/** "All": every day on, or every day off when all were on. */
export function toggleAllDays(values: DoctorFormValues): DoctorFormValues {
  const allOn = WEEKDAYS.every((day) => values.schedule[day].enabled);
  return WEEKDAYS.reduce((next, day) => (next.schedule[day].enabled === allOn ? toggleDay(next, day) : next), values);
}

/** The age field takes digits only (either script), at most three. */
export function ageInput(typed: string): string {
  return normalizeDigits(typed).replace(/\D/g, '').slice(0, 3);
}

/** A percent as typed: digits of either script, one separator, at most two decimals. */
export function percentInput(typed: string): string {
  const text = normalizeDigits(typed).replace(/[,\u066B]/, '.').replace(/[^\d.]/g, '');
  const [whole = '', ...rest] = text.split('.');
  return rest.length === 0 ? whole.slice(0, 3) : `${whole.slice(0, 3)}.${rest.join('').slice(0, 2)}`;
}

function parsePercent(text: string): number | null {
  const trimmed = normalizeDigits(text).trim();
  if (!/^\d+(?:\.\d+)?$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return isCommissionPercent(value) ? value : null;
}

function trimmedOrNull(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function scheduleOf(values: DoctorFormValues): ScheduleEntryInput[] {
  return WEEKDAYS.map((weekday) => {
    const day = values.schedule[weekday];
    return day.enabled ? { weekday, enabled: true, startTime: day.startTime || null, endTime: day.endTime || null } : { weekday, enabled: false, startTime: null, endTime: null };
  });
}

/** The days whose hours the service would refuse, each with its message. */
function scheduleErrors(schedule: readonly ScheduleEntryInput[]): Partial<Record<Weekday, MessageKey>> {
  const errors: Partial<Record<Weekday, MessageKey>> = {};
  for (const entry of schedule) {
    const checked = ScheduleEntryInputSchema.safeParse(entry);
    if (checked.success) continue;
    const message = checked.error.issues[0]?.message;
    errors[entry.weekday] = message === 'Schedule end time must be after start time' ? 'dental.doctor.schedule.endAfterStart' : message === 'Invalid time (HH:MM)' ? 'dental.doctor.schedule.invalidTime' : 'dental.doctor.schedule.needsTimes';
  }
  return errors;
}

interface ServiceRequest {
  row: ServiceRow;
  body: DoctorServiceInputValues & { priceMinor: number; commissionPercent: number | null; currency: CurrencyCode; active: boolean; name: string };
}

/** Rows with a name, each read as a service input (rows with an empty name are not sent). */
function serviceRequests(rows: readonly ServiceRow[]): { errors: Record<string, ServiceRowErrors>; requests: ServiceRequest[] } {
  const errors: Record<string, ServiceRowErrors> = {};
  const requests: ServiceRequest[] = [];
  for (const row of rows) {
    if (row.name.trim() === '') continue;
    const rowErrors: ServiceRowErrors = {};
    const price = row.price.trim() === '' ? 0 : moneyMajorToMinor(row.price, row.currency);
    if (price === undefined || price < 0 || price > MAX_PRICE_MINOR) rowErrors.price = 'dental.doctor.service.priceRange';
    const commission = row.commissionType === 'custom' ? parsePercent(row.commissionValue) : null;
    if (row.commissionType === 'custom' && commission === null) rowErrors.commission = 'dental.doctor.commissionRange';
    if (Object.keys(rowErrors).length > 0) errors[row.key] = rowErrors;
    else requests.push({ row, body: { name: row.name.trim(), code: null, priceMinor: price ?? 0, currency: row.currency, commissionPercent: commission, active: row.active, notes: null } });
  }
  return { errors, requests };
}

interface IdentityChecks {
  fields: Partial<Record<DoctorField, MessageKey>>;
  commission: number;
}

function checkIdentity(values: DoctorFormValues, ageRequired: boolean): IdentityChecks {
  const fields: Partial<Record<DoctorField, MessageKey>> = {};
  if (values.name.trim() === '') fields.name = 'form.validation.required';
  const age = values.age.trim();
  if (age !== '' || ageRequired) {
    const value = Number(age);
    if (age === '' || !Number.isInteger(value) || value < 0 || value > MAX_AGE) fields.age = 'form.validation.invalid';
  }
  if (values.phone.trim() !== '' && !phoneNumberSchema.safeParse(values.phone).success) fields.phone = 'form.validation.invalid';
  const shown = (field: OptionalField) => values.shown.includes(field);
  if (shown('secondaryPhone') && values.secondaryPhone.trim() !== '' && !phoneNumberSchema.safeParse(values.secondaryPhone).success) fields.secondaryPhone = 'form.validation.invalid';
  if (shown('email') && values.email.trim() !== '' && !EMAIL.test(values.email.trim())) fields.email = 'form.validation.invalid';
  if (shown('specialty') && values.specialty === CUSTOM_SPECIALTY && values.customSpecialtyName.trim() === '') fields.customSpecialtyName = 'form.validation.required';
  const commission = parsePercent(values.commission);
  if (shown('commission') && commission === null) fields.commission = 'dental.doctor.commissionRange';
  return { fields, commission: commission ?? DEFAULT_COMMISSION_PERCENT };
}

function specialtyRequest(values: DoctorFormValues): { specialtyId: string | null; customSpecialtyName?: string } {
  if (!values.shown.includes('specialty') || values.specialty === '') return { specialtyId: null };
  if (values.specialty === CUSTOM_SPECIALTY) return { specialtyId: null, customSpecialtyName: values.customSpecialtyName.trim() };
  return { specialtyId: values.specialty };
}

/** The shown details as the request carries them (trimmed, null when empty); hidden ones as null. */
function detailsRequest(values: DoctorFormValues) {
  const shownText = (field: OptionalField, text: string) => (values.shown.includes(field) ? trimmedOrNull(text) : null);
  return {
    secondaryPhone: shownText('secondaryPhone', values.secondaryPhone),
    email: shownText('email', values.email),
    ...specialtyRequest(values),
    subSpecialty: shownText('subSpecialty', values.subSpecialty),
    nationalId: shownText('nationalId', values.nationalId),
    address: shownText('address', values.address),
    notes: values.shown.includes('notes') ? values.notes.trim() : '',
    status: values.shown.includes('status') ? values.status : ('active' as const),
  };
}

/** The add dialog's checks and request. */
export function createRequestOf(values: DoctorFormValues, now: Date): { errors: DoctorFormErrors; request: CreateDentalDoctorInput | null } {
  const identity = checkIdentity(values, false);
  const services = serviceRequests(values.services);
  const errors: DoctorFormErrors = { fields: identity.fields, days: {}, services: services.errors };
  if (hasErrors(errors)) return { errors, request: null };
  const age = values.age.trim();
  return {
    errors,
    request: {
      name: values.name.trim(),
      phone: trimmedOrNull(values.phone),
      ...detailsRequest(values),
      gender: values.gender === '' ? null : values.gender,
      dateOfBirth: age === '' ? null : dateOfBirthFromAge(Number(age), now),
      defaultCommissionPercent: identity.commission,
      schedule: scheduleOf(values),
      services: services.requests.map((entry) => entry.body),
    },
  };
}

/** The form of a doctor being edited: the details with a value are shown, the services listed as rows. */
export function formFromDoctor(doctor: DentalDoctorDetail, now: Date): DoctorFormValues {
  const schedule = offDays();
  for (const entry of doctor.schedule) schedule[entry.weekday] = { enabled: entry.enabled, startTime: entry.startTime ?? '', endTime: entry.endTime ?? '' };
  const specialty = doctor.specialtyId ?? (doctor.specialtyNameEn ? CUSTOM_SPECIALTY : '');
  const values: DoctorFormValues = {
    ...emptyDoctorForm(),
    name: doctor.name,
    phone: doctor.phone ?? '',
    age: doctor.dateOfBirth ? String(ageFromDateOfBirth(doctor.dateOfBirth, now) ?? '') : '',
    gender: doctor.gender ?? '',
    secondaryPhone: doctor.secondaryPhone ?? '',
    email: doctor.email ?? '',
    specialty,
    customSpecialtyName: specialty === CUSTOM_SPECIALTY ? (doctor.specialtyNameEn ?? '') : '',
    subSpecialty: doctor.subSpecialty ?? '',
    nationalId: doctor.nationalId ?? '',
    address: doctor.address ?? '',
    status: doctor.status,
    commission: String(doctor.defaultCommissionPercent),
    notes: doctor.notes,
    schedule,
    services: doctor.services.map((service) => ({
      key: service.id,
      id: service.id,
      name: service.name,
      price: moneyMinorToMajor(service.priceMinor, isCurrencyCode(service.currency) ? service.currency : 'ILS'),
      currency: isCurrencyCode(service.currency) ? service.currency : 'ILS',
      commissionType: service.commissionPercent === null ? 'default' : 'custom',
      commissionValue: service.commissionPercent === null ? '' : String(service.commissionPercent),
      active: service.active,
    })),
  };
  const present: Record<OptionalField, boolean> = {
    secondaryPhone: values.secondaryPhone !== '',
    email: values.email !== '',
    specialty: specialty !== '',
    subSpecialty: values.subSpecialty !== '',
    nationalId: values.nationalId !== '',
    address: values.address !== '',
    status: doctor.status !== 'active',
    commission: doctor.defaultCommissionPercent !== DEFAULT_COMMISSION_PERCENT,
    notes: doctor.notes !== '',
  };
  return { ...values, shown: OPTIONAL_FIELDS.filter((field) => present[field]) };
}

export type ServiceStep = { kind: 'add'; body: DoctorServiceInputValues } | { kind: 'change'; serviceId: string; body: DoctorServiceInputValues } | { kind: 'disable'; serviceId: string };

export interface DoctorEditPlan {
  doctor: UpdateDentalDoctorInput;
  services: ServiceStep[];
}

/**
 * The edit form's checks and plan: the doctor's update (without the phone when
 * empty; `dateOfBirth` only when the age changed, so an unchanged age keeps the
 * stored date), then each named service row changed or added, then every
 * earlier service no longer listed disabled.
 */
export function editPlanOf(values: DoctorFormValues, before: DentalDoctorDetail, now: Date): { errors: DoctorFormErrors; plan: DoctorEditPlan | null } {
  const identity = checkIdentity(values, false);
  const schedule = scheduleOf(values);
  const services = serviceRequests(values.services);
  const errors: DoctorFormErrors = { fields: identity.fields, days: scheduleErrors(schedule), services: services.errors };
  if (hasErrors(errors)) return { errors, plan: null };
  const age = values.age.trim();
  const beforeAge = before.dateOfBirth ? ageFromDateOfBirth(before.dateOfBirth, now) : null;
  const ageChanged = age === '' ? beforeAge !== null : Number(age) !== beforeAge;
  const phone = trimmedOrNull(values.phone);
  const doctor: UpdateDentalDoctorInput = {
    name: values.name.trim(),
    ...(phone === null ? {} : { phone }),
    ...detailsRequest(values),
    gender: values.gender === '' ? null : values.gender,
    ...(ageChanged ? { dateOfBirth: age === '' ? null : dateOfBirthFromAge(Number(age), now) } : {}),
    defaultCommissionPercent: identity.commission,
    schedule,
  };
  const listed = new Set(services.requests.flatMap(({ row }) => (row.id ? [row.id] : [])));
  const steps: ServiceStep[] = [
    ...services.requests.map(({ row, body }): ServiceStep => (row.id ? { kind: 'change', serviceId: row.id, body } : { kind: 'add', body })),
    ...before.services.filter((service) => service.active && !listed.has(service.id)).map((service): ServiceStep => ({ kind: 'disable', serviceId: service.id })),
  ];
  return { errors, plan: { doctor, services: steps } };
}

const FIELD_OF_REQUEST: Readonly<Record<string, DoctorField>> = {
  name: 'name',
  phone: 'phone',
  dateOfBirth: 'age',
  secondaryPhone: 'secondaryPhone',
  email: 'email',
  customSpecialtyName: 'customSpecialtyName',
  defaultCommissionPercent: 'commission',
};

const SERVICE_FIELD: Readonly<Record<string, keyof ServiceRowErrors>> = { name: 'name', priceMinor: 'price', commissionPercent: 'commission' };

/**
 * The service's refused fields ("phone", "schedule.2.endTime", "services.1.name"…) as the
 * form's errors: each under its field, day or service row (rows counted among the named
 * ones, as they were sent); refusals of fields the form does not show are left out.
 */
export function errorsFromRefusal(fieldErrors: readonly { field: string }[], values: DoctorFormValues): DoctorFormErrors {
  const fields: Partial<Record<DoctorField, MessageKey>> = {};
  const days: Partial<Record<Weekday, MessageKey>> = {};
  const services: Record<string, ServiceRowErrors> = {};
  const named = values.services.filter((row) => row.name.trim() !== '');
  for (const { field } of fieldErrors) {
    const [head = '', index, sub = ''] = field.split('.');
    const own = FIELD_OF_REQUEST[head];
    if (own) fields[own] = own === 'commission' ? 'dental.doctor.commissionRange' : 'form.validation.invalid';
    const day = head === 'schedule' && index !== undefined ? WEEKDAYS[Number(index)] : undefined;
    if (day) days[day] = 'dental.doctor.schedule.invalidTime';
    const row = head === 'services' && index !== undefined ? named[Number(index)] : undefined;
    if (row) {
      const key = SERVICE_FIELD[sub] ?? 'name';
      services[row.key] = { ...services[row.key], [key]: key === 'commission' ? 'dental.doctor.commissionRange' : key === 'price' ? 'dental.doctor.service.priceRange' : 'form.validation.invalid' };
    }
  }
  return { fields, days, services };
}
