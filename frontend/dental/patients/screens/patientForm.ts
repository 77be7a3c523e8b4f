/**
 * The identity form of a patient (the add dialog and the record's edit form):
 * what its fields hold, how typing is filtered, and the checks before saving.
 */
import { normalizeDigits } from '../../../foundation/i18n/digits';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import type { DentalPatientDetail, DentalPatientGender } from '../data/patientRecords';
import { MAX_AGE, MAX_PHONE_DIGITS, UpdateDentalPatientRequestSchema, type CreateDentalPatientInput, type UpdateDentalPatientInput } from '../data/patientRequests';

export interface PatientFormValues {
  name: string;
  age: string;
  phone: string;
  /** "" is unspecified. */
  gender: '' | 'male' | 'female';
  conditions: string[];
}

export type PatientFormErrors = Partial<Record<'name' | 'age' | 'phone', MessageKey>>;

export const EMPTY_PATIENT_FORM: PatientFormValues = { name: '', age: '', phone: '', gender: '', conditions: [] };

/** The age field takes digits only (either script), at most three. */
export function ageInput(typed: string): string {
  return normalizeDigits(typed).replace(/\D/g, '').slice(0, 3);
}

/** The phone field keeps digits only (either script), at most 15. */
export function phoneInput(typed: string): string {
  return normalizeDigits(typed).replace(/\D/g, '').slice(0, MAX_PHONE_DIGITS);
}

function genderValue(gender: PatientFormValues['gender']): DentalPatientGender | null {
  return gender === '' ? null : gender;
}

export function formFromDetail(detail: DentalPatientDetail): PatientFormValues {
  return {
    name: detail.name,
    age: detail.age === null ? '' : String(detail.age),
    phone: detail.phone ?? '',
    gender: detail.gender === 'male' || detail.gender === 'female' ? detail.gender : '',
    conditions: [...detail.conditionNames],
  };
}

function ageError(age: string): MessageKey | undefined {
  if (age.trim() === '') return 'form.validation.required';
  const value = Number(age);
  return Number.isInteger(value) && value >= 0 && value <= MAX_AGE ? undefined : 'form.validation.invalid';
}

/** The add dialog's checks and request: name and age required, an empty phone is none, an empty description. */
export function createRequestOf(values: PatientFormValues): { errors: PatientFormErrors; request: CreateDentalPatientInput | null } {
  const errors: PatientFormErrors = {};
  if (values.name.trim() === '') errors.name = 'form.validation.required';
  const age = ageError(values.age);
  if (age) errors.age = age;
  if (Object.keys(errors).length > 0) return { errors, request: null };
  const phone = values.phone.trim();
  return {
    errors,
    request: { name: values.name.trim(), age: Number(values.age), phone: phone === '' ? null : phone, gender: genderValue(values.gender), conditions: values.conditions, description: '' },
  };
}

/**
 * The edit form's checks and request. A phone cannot be cleared once set; it
 * is sent only when it changed, so a phone stored under older rules does not
 * block every later edit. The description is left alone (it has its own editor).
 */
export function updateRequestOf(values: PatientFormValues, before: DentalPatientDetail): { errors: PatientFormErrors; request: UpdateDentalPatientInput | null } {
  const errors: PatientFormErrors = {};
  if (values.name.trim() === '') errors.name = 'form.validation.required';
  const age = values.age.trim() === '' ? undefined : ageError(values.age);
  if (age) errors.age = age;
  const phone = values.phone.trim();
  const phoneChanged = phone !== (before.phone ?? '');
  if (phone === '' && before.phone) errors.phone = 'form.validation.required';
  else if (phoneChanged && phone !== '' && !UpdateDentalPatientRequestSchema.shape.phone.safeParse(phone).success) errors.phone = 'form.validation.invalid';
  if (Object.keys(errors).length > 0) return { errors, request: null };
  return {
    errors,
    request: {
      name: values.name.trim(),
      ...(values.age.trim() === '' ? {} : { age: Number(values.age) }),
      ...(phoneChanged && phone !== '' ? { phone } : {}),
      gender: genderValue(values.gender),
      conditions: values.conditions,
    },
  };
}
