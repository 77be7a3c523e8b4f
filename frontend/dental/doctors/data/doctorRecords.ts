/**
 * Doctors as the clinic service and the replica exchange them: the summary of
 * a list entry, the detail of one doctor (schedule, services, financial
 * summary, work history), payments, specialty catalogue entries, and replica
 * rows read back as these.
 */
import { z } from 'zod';
import { DEFAULT_COMMISSION_PERCENT } from './doctorShares';

export const DOCTOR_LIST_LIMIT = 50;

export const DENTAL_DOCTOR_GENDERS = ['female', 'male', 'unspecified'] as const;
export const DentalDoctorGenderSchema = z.enum(DENTAL_DOCTOR_GENDERS);
export type DentalDoctorGender = z.infer<typeof DentalDoctorGenderSchema>;

export const DOCTOR_STATUSES = ['active', 'inactive'] as const;
export const DoctorStatusSchema = z.enum(DOCTOR_STATUSES);
export type DoctorStatus = z.infer<typeof DoctorStatusSchema>;

/** Sunday first, as the forms show the days. */
export const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'] as const;
export const WeekdaySchema = z.enum(WEEKDAYS);
export type Weekday = z.infer<typeof WeekdaySchema>;

const text = z.string().nullable().default(null);

export const DentalDoctorScheduleEntrySchema = z.object({
  weekday: WeekdaySchema,
  enabled: z.boolean(),
  startTime: z.string().nullable().default(null),
  endTime: z.string().nullable().default(null),
});
export type DentalDoctorScheduleEntry = z.infer<typeof DentalDoctorScheduleEntrySchema>;

export const DentalDoctorServiceSchema = z.object({
  id: z.string(),
  partyId: z.string(),
  name: z.string(),
  code: text,
  priceMinor: z.number().int().nonnegative(),
  currency: z.string().default('ILS'),
  commissionPercent: z.number().min(0).max(100).nullable().default(null),
  active: z.boolean().default(true),
  notes: text,
  createdAt: z.string().default(''),
  updatedAt: z.string().default(''),
});
export type DentalDoctorService = z.infer<typeof DentalDoctorServiceSchema>;

export const DentalDoctorFinancialSummarySchema = z.object({
  currency: z.string(),
  totalTreatmentValueMinor: z.number().int(),
  doctorEarnedMinor: z.number().int(),
  paidToDoctorMinor: z.number().int(),
  remainingPayableMinor: z.number().int(),
  includesConvertedAmounts: z.boolean().optional(),
  provisional: z.boolean().optional(),
  /** Local summaries only: some amounts could not be converted and are left out of the totals. */
  partialTotal: z.boolean().optional(),
});
export type DentalDoctorFinancialSummary = z.infer<typeof DentalDoctorFinancialSummarySchema>;

export const DentalDoctorWorkHistoryEntrySchema = z.object({
  treatmentId: z.string(),
  patientPartyId: z.string().nullable().default(null),
  patientName: z.string().nullable().default(null),
  toothIds: z.array(z.number().int()).default([]),
  treatmentNameEn: z.string().nullable().default(null),
  treatmentNameAr: z.string().nullable().default(null),
  serviceName: text,
  createdAt: z.string().default(''),
  treatmentPriceMinor: z.number().int().nullable().default(null),
  totalMaterialCostMinor: z.number().int().default(0),
  currency: z.string().nullable().default(null),
  commissionBasis: z.string().nullable().default(null),
  effectiveCommissionPercent: z.number().nullable().default(null),
  doctorEarnedMinor: z.number().int().nullable().default(null),
});
export type DentalDoctorWorkHistoryEntry = z.infer<typeof DentalDoctorWorkHistoryEntrySchema>;

export const DentalDoctorSummarySchema = z.object({
  partyId: z.string(),
  name: z.string(),
  phone: text,
  email: text,
  specialtyId: text,
  specialtyNameEn: text,
  specialtyNameAr: text,
  gender: DentalDoctorGenderSchema.nullable().default(null),
  status: DoctorStatusSchema.default('active'),
  defaultCommissionPercent: z.number().min(0).max(100).default(DEFAULT_COMMISSION_PERCENT),
});
export type DentalDoctorSummary = z.infer<typeof DentalDoctorSummarySchema>;

export const DentalDoctorDetailSchema = DentalDoctorSummarySchema.extend({
  secondaryPhone: text,
  subSpecialty: text,
  licenseNumber: text,
  nationalId: text,
  dateOfBirth: text,
  address: text,
  notes: z.string().nullable().default('').transform((value) => value ?? ''),
  schedule: z.array(DentalDoctorScheduleEntrySchema).default([]),
  services: z.array(DentalDoctorServiceSchema).default([]),
  /** Absent for users who may not see amounts. */
  financialSummary: DentalDoctorFinancialSummarySchema.nullable().default(null),
  workHistory: z.array(DentalDoctorWorkHistoryEntrySchema).default([]),
  createdAt: z.string().default(''),
  updatedAt: z.string().default(''),
});
export type DentalDoctorDetail = z.infer<typeof DentalDoctorDetailSchema>;

export const DentalDoctorListSchema = z.object({
  doctors: z.array(DentalDoctorSummarySchema),
  total: z.number().int().nonnegative(),
  offset: z.number().int().nonnegative(),
  limit: z.number().int().positive(),
});
export type DentalDoctorList = z.infer<typeof DentalDoctorListSchema>;

export const DentalDoctorAnswerSchema = z.object({ doctor: DentalDoctorDetailSchema });

export const DentalDoctorPaymentSchema = z.object({
  id: z.string(),
  partyId: z.string(),
  amountMinor: z.number().int().positive(),
  currency: z.string().default('ILS'),
  paidAt: z.string(),
  paymentMethod: text,
  note: text,
  reference: text,
  ledgerTransactionId: text,
  createdByUserId: text,
  createdAt: z.string().default(''),
  reversedAt: text,
  provisional: z.boolean().optional(),
});
export type DentalDoctorPayment = z.infer<typeof DentalDoctorPaymentSchema>;

export const DoctorPaymentListSchema = z.object({ payments: z.array(DentalDoctorPaymentSchema) });
export const DoctorPaymentAnswerSchema = z.object({ payment: DentalDoctorPaymentSchema });
export const DoctorServiceAnswerSchema = z.object({ service: DentalDoctorServiceSchema });

export const DentalSpecialtySchema = z.object({
  id: z.string().min(1).max(64),
  nameEn: z.string(),
  nameAr: z.string(),
  custom: z.boolean().default(false),
});
export type DentalSpecialty = z.infer<typeof DentalSpecialtySchema>;
export const SpecialtyCatalogSchema = z.object({ specialties: z.array(DentalSpecialtySchema) });
export const SpecialtyAnswerSchema = z.object({ specialty: DentalSpecialtySchema });

type Row = Record<string, unknown>;

function parsedOr<T>(schema: z.ZodType<T>, value: unknown): T | null {
  const parsed = schema.safeParse(value);
  return parsed.success ? parsed.data : null;
}

/** The row's services, each read on its own (a broken one is left out, not the doctor). */
function servicesOf(row: Row, partyId: string): DentalDoctorService[] {
  if (!Array.isArray(row.services)) return [];
  return row.services.flatMap((entry: unknown) => {
    const service = parsedOr(DentalDoctorServiceSchema, entry !== null && typeof entry === 'object' ? { partyId, ...(entry as Row) } : entry);
    return service ? [service] : [];
  });
}

/** A replica row as the doctor's detail, without amounts (those are computed from other rows); null when it is no doctor. */
export function doctorFromRow(row: Row): DentalDoctorDetail | null {
  const partyId = typeof row.partyId === 'string' && row.partyId !== '' ? row.partyId : typeof row.id === 'string' ? row.id : null;
  if (partyId === null) return null;
  const schedule = Array.isArray(row.schedule) ? row.schedule.flatMap((entry: unknown) => parsedOr(DentalDoctorScheduleEntrySchema, entry) ?? []) : [];
  return parsedOr(DentalDoctorDetailSchema, {
    ...row,
    partyId,
    name: typeof row.name === 'string' ? row.name : '',
    specialtyId: typeof row.specialtyId === 'string' ? row.specialtyId : typeof row.specialtyKey === 'string' ? row.specialtyKey : null,
    gender: parsedOr(DentalDoctorGenderSchema, row.gender),
    status: row.status === 'inactive' ? 'inactive' : 'active',
    defaultCommissionPercent: typeof row.defaultCommissionPercent === 'number' ? row.defaultCommissionPercent : DEFAULT_COMMISSION_PERCENT,
    schedule,
    services: servicesOf(row, partyId),
    financialSummary: null,
    workHistory: [],
  });
}

export function summaryOf(detail: DentalDoctorDetail): DentalDoctorSummary {
  const { partyId, name, phone, email, specialtyId, specialtyNameEn, specialtyNameAr, gender, status, defaultCommissionPercent } = detail;
  return { partyId, name, phone, email, specialtyId, specialtyNameEn, specialtyNameAr, gender, status, defaultCommissionPercent };
}

/** The replica row written for a doctor: the detail without its amounts, the specialty also under `specialtyKey`. */
export function rowFromDoctor(detail: DentalDoctorDetail): Row {
  const { financialSummary: _summary, workHistory: _history, ...row } = detail;
  return { ...row, specialtyKey: detail.specialtyId };
}

/** A replica row as a doctor payment; null when it is none. */
export function paymentFromRow(row: Row): DentalDoctorPayment | null {
  return parsedOr(DentalDoctorPaymentSchema, { ...row, partyId: row.partyId ?? row.doctorPartyId });
}

/** The age shown for a stored date of birth: this year less the stored year. */
export function ageFromDateOfBirth(dateOfBirth: string | null, now: Date): number | null {
  const year = dateOfBirth === null ? Number.NaN : Number(dateOfBirth.slice(0, 4));
  return Number.isInteger(year) ? now.getFullYear() - year : null;
}

/** The stored date of birth of an age: the first of January of this year less the age, a four-digit year. */
export function dateOfBirthFromAge(age: number, now: Date): string {
  return `${String(now.getFullYear() - age).padStart(4, '0')}-01-01`;
}
