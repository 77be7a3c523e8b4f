/** The record's other service calls: the patient's visits in progress and files. */
import { parsedJsonRequest } from '../../../foundation/api/apiClient';
import { z } from 'zod';

export const VisitInProgressSchema = z.object({
  id: z.string(),
  patientPartyId: z.string(),
  doctorName: z.string().nullable().default(null),
  startTimeLocal: z.string().nullable().default(null),
  startedAt: z.string().nullable().default(null),
  status: z.string(),
});
export type VisitInProgress = z.infer<typeof VisitInProgressSchema>;

const VisitListSchema = z.object({ items: z.array(VisitInProgressSchema) });

export const PatientFileSchema = z.object({ id: z.string(), fileName: z.string().default(''), category: z.string().nullable().default(null), createdAt: z.string().default('') });
export type PatientFile = z.infer<typeof PatientFileSchema>;
const PatientFileListSchema = z.object({ files: z.array(PatientFileSchema) });

const patientPath = (partyId: string) => `/tenant/dental/patients/${encodeURIComponent(partyId)}`;

export async function listVisitsInProgressOnline(tenantId: string, partyId: string): Promise<VisitInProgress[]> {
  const query = new URLSearchParams({ patientPartyId: partyId, status: 'in_progress', limit: '5' });
  return (await parsedJsonRequest(`/tenant/dental/visits?${query.toString()}`, VisitListSchema, { tenantId })).items;
}

export async function listPatientFilesOnline(tenantId: string, partyId: string): Promise<PatientFile[]> {
  return (await parsedJsonRequest(`${patientPath(partyId)}/files`, PatientFileListSchema, { tenantId })).files;
}

type Row = Record<string, unknown>;

/** The replica's visits in progress of a patient, newest first (at most 5). */
export function localVisitsInProgress(rows: readonly Row[], partyId: string): VisitInProgress[] {
  return rows
    .filter((row) => row.patientPartyId === partyId && (row.status ?? 'in_progress') === 'in_progress')
    .map((row) => VisitInProgressSchema.safeParse({ ...row, status: row.status ?? 'in_progress', startedAt: row.startedAt ?? row.createdAt ?? null }))
    .filter((parsed) => parsed.success)
    .map((parsed) => parsed.data as VisitInProgress)
    .sort((a, b) => ((a.startedAt ?? '') < (b.startedAt ?? '') ? 1 : -1))
    .slice(0, 5);
}
