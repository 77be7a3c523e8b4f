/**
 * A patient's timeline: appointments, visits and treatments as the service
 * lists them, and the offline timeline built from the replica (appointments
 * and treatments; visits are not part of it), dated in the clinic's zone.
 */
import { z } from 'zod';

const DATE = /^\d{4}-\d{2}-\d{2}$/;
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

export const TimelineItemSchema = z.discriminatedUnion('kind', [
  z.object({
    kind: z.literal('appointment'),
    id: z.string(),
    clinicDate: z.string().regex(DATE),
    startTimeLocal: z.string(),
    endTimeLocal: z.string(),
    appointmentType: z.string().nullable().default(null),
    status: z.string(),
    doctorName: z.string().nullable().default(null),
    reason: z.string().nullable().default(null),
    isFollowUp: z.boolean().default(false),
  }),
  z.object({
    kind: z.literal('visit'),
    id: z.string(),
    clinicDate: z.string().regex(DATE),
    startTimeLocal: z.string(),
    status: z.string(),
    doctorName: z.string().nullable().default(null),
    treatmentCount: z.number().int().nonnegative().default(0),
    clinicalNotes: z.string().nullable().default(null),
  }),
  z.object({
    kind: z.literal('treatment'),
    id: z.string(),
    visitId: z.string().nullable().default(null),
    clinicDate: z.string().regex(DATE),
    timeLocal: z.string(),
    treatmentNameEn: z.string(),
    treatmentNameAr: z.string(),
    treatmentPriceMinor: z.number().int().nullable().default(null),
    /** An amount is never shown without its currency; older answers without one use the clinic's. */
    currency: z.string().nullable().default(null),
  }),
]);
export type TimelineItem = z.infer<typeof TimelineItemSchema>;

export const PatientTimelineSchema = z.object({ items: z.array(TimelineItemSchema), timeZone: z.string().default('UTC') });
export type PatientTimeline = z.infer<typeof PatientTimelineSchema>;

/** Newest first by date and time. */
export function sortTimeline(items: readonly TimelineItem[]): TimelineItem[] {
  const key = (item: TimelineItem) => `${item.clinicDate}T${item.kind === 'treatment' ? item.timeLocal : item.startTimeLocal}`;
  return [...items].sort((a, b) => (key(a) < key(b) ? 1 : key(a) > key(b) ? -1 : 0));
}

/** The clinic date and local time of an instant in `timeZone` (not the instant's own text, which is in UTC). */
export function clinicDateTime(instant: string, timeZone: string): { clinicDate: string; time: string } | null {
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) return null;
  let parts: Intl.DateTimeFormatPart[];
  try {
    parts = new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).formatToParts(date);
  } catch {
    return null;
  }
  const part = (type: string) => parts.find((entry) => entry.type === type)?.value ?? '';
  return { clinicDate: `${part('year')}-${part('month')}-${part('day')}`, time: `${part('hour')}:${part('minute')}` };
}

type Row = Record<string, unknown>;

/** A real calendar date in YYYY-MM-DD form. */
function isCalendarDate(value: string): boolean {
  if (!DATE.test(value)) return false;
  const [year, month, day] = value.split('-').map(Number) as [number, number, number];
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const patientOf = (row: Row): unknown => row.patientPartyId ?? row.partyId;

/** An appointment row as an item: its stored clinic date and local times, or its start instant in the clinic's zone. */
function appointmentItem(row: Row, timeZone: string): TimelineItem | null {
  if (typeof row.id !== 'string') return null;
  const fromInstant = typeof row.startAt === 'string' ? clinicDateTime(row.startAt, timeZone) : null;
  const clinicDate = text(row.clinicDate) ?? text(row.date) ?? fromInstant?.clinicDate ?? null;
  const start = text(row.startTimeLocal) ?? text(row.startTime) ?? fromInstant?.time ?? null;
  if (!clinicDate || !isCalendarDate(clinicDate) || !start || !TIME.test(start)) return null;
  const end = text(row.endTimeLocal) ?? text(row.endTime) ?? start;
  return {
    kind: 'appointment',
    id: row.id,
    clinicDate,
    startTimeLocal: start,
    endTimeLocal: TIME.test(end) ? end : start,
    appointmentType: text(row.appointmentType),
    status: text(row.status) ?? 'scheduled',
    doctorName: text(row.doctorName),
    reason: text(row.reason),
    isFollowUp: row.isFollowUp === true,
  };
}

/** A treatment row as an item, dated by its creation in the clinic's zone. */
function treatmentItem(row: Row, timeZone: string): TimelineItem | null {
  if (typeof row.id !== 'string' || typeof row.createdAt !== 'string') return null;
  const when = clinicDateTime(row.createdAt, timeZone);
  if (!when) return null;
  return {
    kind: 'treatment',
    id: row.id,
    visitId: text(row.visitId),
    clinicDate: when.clinicDate,
    timeLocal: when.time,
    treatmentNameEn: text(row.treatmentNameEn) ?? 'Treatment',
    treatmentNameAr: text(row.treatmentNameAr) ?? 'علاج',
    treatmentPriceMinor: typeof row.priceMinor === 'number' ? row.priceMinor : typeof row.treatmentPriceMinor === 'number' ? row.treatmentPriceMinor : null,
    currency: text(row.currency),
  };
}

/** The offline timeline of a patient from replica rows of appointments and treatments. */
export function offlineTimeline(partyId: string, rows: { appointments: readonly Row[]; treatments: readonly Row[] }, timeZone: string): PatientTimeline {
  const items = [
    ...rows.appointments.filter((row) => patientOf(row) === partyId).map((row) => appointmentItem(row, timeZone)),
    ...rows.treatments.filter((row) => patientOf(row) === partyId).map((row) => treatmentItem(row, timeZone)),
  ].filter((item): item is TimelineItem => item !== null);
  return { items: sortTimeline(items), timeZone };
}
