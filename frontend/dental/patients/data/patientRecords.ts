/**
 * Patients as the clinic service and the replica exchange them: the summary of
 * a list entry, the detail of one patient, the list answer, and the replica
 * row read back as either.
 */
import { z } from 'zod';

export const DENTAL_PATIENT_GENDERS = ['male', 'female', 'unspecified'] as const;
export const DentalPatientGenderSchema = z.enum(DENTAL_PATIENT_GENDERS);
export type DentalPatientGender = z.infer<typeof DentalPatientGenderSchema>;

export const DentalPatientSummarySchema = z.object({
  partyId: z.string().uuid(),
  name: z.string(),
  phone: z.string().nullable(),
  age: z.number().int().nullable(),
  gender: DentalPatientGenderSchema.nullable(),
  conditionNames: z.array(z.string()),
});
export type DentalPatientSummary = z.infer<typeof DentalPatientSummarySchema>;

export const PartyMedicalConditionSchema = z.object({
  id: z.string(),
  partyId: z.string(),
  name: z.string().min(1).max(120),
  createdAt: z.string(),
});
export type PartyMedicalCondition = z.infer<typeof PartyMedicalConditionSchema>;

export const DentalPatientDetailSchema = DentalPatientSummarySchema.extend({
  description: z.string(),
  conditions: z.array(PartyMedicalConditionSchema),
  treatments: z.array(z.unknown()).default([]),
  treatedToothIds: z.array(z.number().int()).default([]),
  financialSummary: z.unknown().nullable().default(null),
  createdAt: z.string().optional(),
  updatedAt: z.string().optional(),
});
export type DentalPatientDetail = z.infer<typeof DentalPatientDetailSchema>;

export const DentalPatientListSchema = z.object({
  patients: z.array(DentalPatientSummarySchema),
  total: z.number().int().nonnegative(),
  offset: z.number().int().nonnegative(),
  limit: z.number().int().positive(),
});
export type DentalPatientList = z.infer<typeof DentalPatientListSchema>;

export const DentalPatientAnswerSchema = z.object({ patient: DentalPatientDetailSchema });

/** The list's page size, online and offline: only the first 50 matches are shown. */
export const PATIENT_LIST_LIMIT = 50;

type Row = Record<string, unknown>;

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function genderOf(value: unknown): DentalPatientGender | null {
  return DentalPatientGenderSchema.safeParse(value).success ? (value as DentalPatientGender) : null;
}

/** Condition names of a row: `conditionNames`, else the names of `conditions` (names or records). */
export function conditionNamesOfRow(row: Row): string[] {
  if (Array.isArray(row.conditionNames)) return row.conditionNames.filter((name): name is string => typeof name === 'string');
  if (!Array.isArray(row.conditions)) return [];
  return row.conditions
    .map((entry: unknown) => (typeof entry === 'string' ? entry : entry !== null && typeof entry === 'object' ? (entry as Row).name : null))
    .filter((name): name is string => typeof name === 'string');
}

/** A replica row as a list entry; null for rows a list must not show (no party id, an age that is not a finite number). */
export function summaryFromRow(row: Row): DentalPatientSummary | null {
  if (typeof row.partyId !== 'string' || row.partyId === '') return null;
  if (row.age !== null && row.age !== undefined && (typeof row.age !== 'number' || !Number.isFinite(row.age))) return null;
  return {
    partyId: row.partyId,
    name: typeof row.name === 'string' ? row.name : '',
    phone: textOrNull(row.phone),
    age: typeof row.age === 'number' ? row.age : null,
    gender: genderOf(row.gender),
    conditionNames: conditionNamesOfRow(row),
  };
}

/** A replica row as the patient's detail; conditions without records get ids made of the patient and the name. */
export function detailFromRow(row: Row): DentalPatientDetail | null {
  const summary = summaryFromRow(row);
  if (!summary) return null;
  const createdAt = typeof row.createdAt === 'string' ? row.createdAt : '';
  const records = Array.isArray(row.conditions) ? row.conditions : [];
  const conditions = summary.conditionNames.map((name, index) => {
    const record = records[index];
    const parsed = PartyMedicalConditionSchema.safeParse(record);
    return parsed.success && parsed.data.name === name ? parsed.data : { id: `${summary.partyId}:${name.toLowerCase()}`, partyId: summary.partyId, name, createdAt };
  });
  return {
    ...summary,
    description: typeof row.description === 'string' ? row.description : '',
    conditions,
    treatments: Array.isArray(row.treatments) ? row.treatments : [],
    treatedToothIds: Array.isArray(row.treatedToothIds) ? row.treatedToothIds.filter((id): id is number => Number.isInteger(id)) : [],
    financialSummary: row.financialSummary ?? null,
    ...(createdAt ? { createdAt } : {}),
    ...(typeof row.updatedAt === 'string' ? { updatedAt: row.updatedAt } : {}),
  };
}

/** The replica row written for a patient: the detail's fields with the condition names beside the records. */
export function rowFromDetail(detail: DentalPatientDetail, stamps: { createdAt?: string; updatedAt?: string } = {}): Row {
  const createdAt = detail.createdAt ?? stamps.createdAt;
  const updatedAt = detail.updatedAt ?? stamps.updatedAt;
  return {
    partyId: detail.partyId,
    name: detail.name,
    phone: detail.phone,
    age: detail.age,
    gender: detail.gender,
    description: detail.description,
    conditionNames: detail.conditionNames,
    conditions: detail.conditions,
    ...(detail.financialSummary === null || detail.financialSummary === undefined ? {} : { financialSummary: detail.financialSummary }),
    ...(createdAt ? { createdAt } : {}),
    ...(updatedAt ? { updatedAt } : {}),
  };
}
