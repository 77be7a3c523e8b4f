/**
 * What a patient create or update may carry, and the normalising rules the
 * forms and the offline writers share: numbers typed in either script,
 * phone digits, condition names.
 */
import { z } from 'zod';
import { normalizeDigits } from '../../../foundation/i18n/digits';
import { DentalPatientGenderSchema } from './patientRecords';

export const MAX_PHONE_DIGITS = 15;
export const MAX_PHONE_LENGTH = 32;
export const MIN_PHONE_LENGTH = 3;
export const MAX_AGE = 150;
export const MAX_CONDITION_NAME = 120;
export const MAX_CONDITIONS = 50;
export const MAX_DESCRIPTION = 10_000;
export const PHONE_DIGITS_ONLY = 'Phone number must contain digits only';
export const PHONE_TOO_MANY_DIGITS = 'Phone number must contain at most 15 digits';

/** Arabic-Indic digits to ASCII and trimmed; a signed decimal becomes a number, anything else stays text. */
export function coerceLocalizedNumber(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  const text = normalizeDigits(value).trim();
  return /^-?\d+(?:\.\d+)?$/.test(text) ? Number(text) : text;
}

/** A condition name trimmed, with inner runs of whitespace as one space. */
export function normalizeConditionName(name: string): string {
  return name.trim().replace(/\s+/g, ' ');
}

/** The list with `name` added, unless it is empty or already there in any letter case. */
export function addConditionName(names: readonly string[], name: string): string[] {
  const normalized = normalizeConditionName(name);
  if (normalized === '' || names.some((existing) => existing.toLowerCase() === normalized.toLowerCase())) return [...names];
  return [...names, normalized];
}

export function removeConditionName(names: readonly string[], name: string): string[] {
  const target = normalizeConditionName(name).toLowerCase();
  return names.filter((existing) => existing.toLowerCase() !== target);
}

/** The phone as stored: as typed at most 32 characters, then ASCII digits only, at most 15. */
function phoneSchema(minLength: number) {
  return z
    .string()
    .trim()
    .min(minLength)
    .max(MAX_PHONE_LENGTH)
    .transform(normalizeDigits)
    .pipe(z.string().regex(/^\d*$/, { error: PHONE_DIGITS_ONLY, abort: true }).max(MAX_PHONE_DIGITS, { error: PHONE_TOO_MANY_DIGITS }));
}

/** Create and update agree: a phone has at least 3 characters either way. */
export const phoneNumberSchema = phoneSchema(MIN_PHONE_LENGTH);

const ageSchema = z.preprocess(coerceLocalizedNumber, z.number().int().min(0).max(MAX_AGE));
const conditionsSchema = z
  .array(z.string().transform(normalizeConditionName).pipe(z.string().min(1).max(MAX_CONDITION_NAME)))
  .max(MAX_CONDITIONS)
  .transform((names) => names.reduce<string[]>(addConditionName, []));

export const CreateDentalPatientRequestSchema = z.object({
  id: z.string().uuid().optional(),
  name: z.string().trim().min(1).max(255),
  age: ageSchema,
  // An empty phone is no phone.
  phone: z.preprocess((value) => (typeof value === 'string' && value.trim() === '' ? null : value), phoneNumberSchema.nullable().optional()),
  gender: DentalPatientGenderSchema.nullable().optional(),
  conditions: conditionsSchema.default([]),
  description: z.string().max(MAX_DESCRIPTION).default(''),
});
export type CreateDentalPatientRequest = z.infer<typeof CreateDentalPatientRequestSchema>;
export type CreateDentalPatientInput = z.input<typeof CreateDentalPatientRequestSchema>;

export const UpdateDentalPatientRequestSchema = z.object({
  name: z.string().trim().min(1).max(255).optional(),
  phone: phoneNumberSchema.optional(),
  age: ageSchema.optional(),
  gender: DentalPatientGenderSchema.nullable().optional(),
  description: z.string().max(MAX_DESCRIPTION).optional(),
  conditions: conditionsSchema.optional(),
});
export type UpdateDentalPatientRequest = z.infer<typeof UpdateDentalPatientRequestSchema>;
export type UpdateDentalPatientInput = z.input<typeof UpdateDentalPatientRequestSchema>;
