/**
 * What a doctor, service or doctor-payment request may carry: the checks the
 * forms, the offline writers and the clinic service share. Refusals name
 * their field (the issue's path), and a schedule's messages are the ones the
 * forms show.
 */
import { z } from 'zod';
import { phoneNumberSchema } from '../../patients/data/patientRequests';
import { isCommissionPercent, DEFAULT_COMMISSION_PERCENT } from './doctorShares';
import { DentalDoctorGenderSchema, DoctorStatusSchema, WeekdaySchema } from './doctorRecords';
import { CurrencyCodeSchema } from '../../shared/money/currencies';

export const MAX_PRICE_MINOR = 999_999_999;
export const INVALID_TIME = 'Invalid time (HH:MM)';
export const ENABLED_DAY_NEEDS_TIMES = 'Enabled schedule days require start and end time';
export const END_AFTER_START = 'Schedule end time must be after start time';
export const DUPLICATE_SERVICE = 'Duplicate service for this doctor';
export const PROVIDE_SPECIALTY_NAMES = 'Provide name, or both nameEn and nameAr';

const TIME = /^(?:[01]\d|2[0-3]):[0-5]\d$/;
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** A percent 0–100 with at most two decimals. */
export const commissionPercentSchema = z.number().refine(isCommissionPercent, { message: 'Commission must be between 0 and 100' });

const optionalText = (max: number) => z.string().trim().max(max).nullable().optional();
const timeSchema = z.string().regex(TIME, { message: INVALID_TIME }).nullable();

export const ScheduleEntryInputSchema = z
  .object({ weekday: WeekdaySchema, enabled: z.boolean(), startTime: timeSchema.default(null), endTime: timeSchema.default(null) })
  .superRefine((entry, ctx) => {
    if (!entry.enabled) return;
    if (entry.startTime === null || entry.endTime === null) ctx.addIssue({ code: 'custom', message: ENABLED_DAY_NEEDS_TIMES, path: ['startTime'] });
    else if (entry.endTime <= entry.startTime) ctx.addIssue({ code: 'custom', message: END_AFTER_START, path: ['endTime'] });
  });
export type ScheduleEntryInput = z.infer<typeof ScheduleEntryInputSchema>;

const scheduleSchema = z.array(ScheduleEntryInputSchema).max(7);

export const DoctorServiceInputSchema = z.object({
  name: z.string().trim().min(1).max(160),
  code: z.string().trim().min(1).max(64).nullable().optional(),
  priceMinor: z.number().int().min(0).max(MAX_PRICE_MINOR),
  currency: CurrencyCodeSchema.default('ILS'),
  commissionPercent: commissionPercentSchema.nullable().optional(),
  active: z.boolean().default(true),
  notes: z.string().max(2000).nullable().optional(),
});
export type DoctorServiceInput = z.infer<typeof DoctorServiceInputSchema>;
export type DoctorServiceInputValues = z.input<typeof DoctorServiceInputSchema>;

export const DoctorServiceUpdateSchema = z
  .object({
    name: z.string().trim().min(1).max(160).optional(),
    code: z.string().trim().min(1).max(64).nullable().optional(),
    priceMinor: z.number().int().min(0).max(MAX_PRICE_MINOR).optional(),
    currency: CurrencyCodeSchema.optional(),
    commissionPercent: commissionPercentSchema.nullable().optional(),
    active: z.boolean().optional(),
    notes: z.string().max(2000).nullable().optional(),
  })
  .strict();
export type DoctorServiceUpdate = z.infer<typeof DoctorServiceUpdateSchema>;

/** Two services are the same when their trimmed, lower-cased names and their codes are. */
function serviceIdentity(service: DoctorServiceInput): string {
  return JSON.stringify([service.name.trim().toLowerCase(), service.code ?? null]);
}

const doctorFields = {
  name: z.string().trim().min(1).max(255),
  phone: phoneNumberSchema.nullable().optional(),
  secondaryPhone: phoneNumberSchema.nullable().optional(),
  email: z.string().trim().max(320).regex(EMAIL).nullable().optional(),
  specialtyId: z.string().trim().min(1).max(64).nullable().optional(),
  customSpecialtyName: z.string().trim().min(1).max(120).nullable().optional(),
  subSpecialty: optionalText(120),
  licenseNumber: optionalText(64),
  nationalId: optionalText(64),
  gender: DentalDoctorGenderSchema.nullable().optional(),
  dateOfBirth: z.string().regex(/^\d{4}-\d{2}-\d{2}$/).nullable().optional(),
  address: optionalText(500),
  status: DoctorStatusSchema,
  defaultCommissionPercent: commissionPercentSchema,
  schedule: scheduleSchema,
};

export const CreateDentalDoctorRequestSchema = z
  .object({
    ...doctorFields,
    notes: z.string().max(10_000).default(''),
    status: doctorFields.status.default('active'),
    defaultCommissionPercent: doctorFields.defaultCommissionPercent.default(DEFAULT_COMMISSION_PERCENT),
    schedule: scheduleSchema.default([]),
    services: z.array(DoctorServiceInputSchema).max(100).default([]),
  })
  .superRefine((body, ctx) => {
    const seen = new Set<string>();
    body.services.forEach((service, index) => {
      const identity = serviceIdentity(service);
      if (seen.has(identity)) ctx.addIssue({ code: 'custom', message: DUPLICATE_SERVICE, path: ['services', index, 'name'] });
      seen.add(identity);
    });
  });
export type CreateDentalDoctorRequest = z.infer<typeof CreateDentalDoctorRequestSchema>;
export type CreateDentalDoctorInput = z.input<typeof CreateDentalDoctorRequestSchema>;

export const UpdateDentalDoctorRequestSchema = z
  .object({
    name: doctorFields.name.optional(),
    phone: doctorFields.phone,
    secondaryPhone: doctorFields.secondaryPhone,
    email: doctorFields.email,
    specialtyId: doctorFields.specialtyId,
    customSpecialtyName: doctorFields.customSpecialtyName,
    subSpecialty: doctorFields.subSpecialty,
    licenseNumber: doctorFields.licenseNumber,
    nationalId: doctorFields.nationalId,
    gender: doctorFields.gender,
    dateOfBirth: doctorFields.dateOfBirth,
    address: doctorFields.address,
    notes: z.string().max(10_000).optional(),
    status: doctorFields.status.optional(),
    defaultCommissionPercent: doctorFields.defaultCommissionPercent.optional(),
    schedule: scheduleSchema.optional(),
  })
  .strict();
export type UpdateDentalDoctorRequest = z.infer<typeof UpdateDentalDoctorRequestSchema>;
export type UpdateDentalDoctorInput = z.input<typeof UpdateDentalDoctorRequestSchema>;

export const CreateDoctorPaymentRequestSchema = z.object({
  idempotencyKey: z.string().uuid(),
  amountMinor: z.number().int().min(1).max(MAX_PRICE_MINOR),
  currency: CurrencyCodeSchema.default('ILS'),
  paidAt: z.string().min(1).optional(),
  paymentMethod: z.string().trim().min(1).max(64).nullable().optional(),
  note: z.string().max(2000).nullable().optional(),
  reference: z.string().max(120).nullable().optional(),
});
export type CreateDoctorPaymentRequest = z.infer<typeof CreateDoctorPaymentRequestSchema>;
export type CreateDoctorPaymentInput = z.input<typeof CreateDoctorPaymentRequestSchema>;

export const ReverseDoctorPaymentRequestSchema = z.object({
  idempotencyKey: z.string().uuid(),
  reason: z.string().trim().min(1).max(500).optional(),
});
export type ReverseDoctorPaymentRequest = z.infer<typeof ReverseDoctorPaymentRequestSchema>;

export const CreateSpecialtyRequestSchema = z
  .object({ name: z.string().trim().min(1).max(120).optional(), nameEn: z.string().trim().min(1).max(120).optional(), nameAr: z.string().trim().min(1).max(120).optional() })
  .refine((body) => body.name !== undefined || (body.nameEn !== undefined && body.nameAr !== undefined), { message: PROVIDE_SPECIALTY_NAMES, path: ['name'] });
export type CreateSpecialtyRequest = z.infer<typeof CreateSpecialtyRequestSchema>;
