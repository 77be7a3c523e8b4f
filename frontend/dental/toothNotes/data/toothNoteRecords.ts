/** Tooth notes as the clinic service and the replica exchange them, and the requests that make and change them. */
import { z } from 'zod';
import { FdiToothIdSchema } from './fdiTeeth';

export const MAX_NOTE_TEXT = 2000;

const offsetSchema = z.number().finite().nullable();

export const DentalToothNoteSchema = z.object({
  id: z.string().uuid(),
  partyId: z.string(),
  noteText: z.string(),
  toothNumbers: z.array(z.number().int()).min(1),
  manualOffsetX: offsetSchema.default(null),
  manualOffsetY: offsetSchema.default(null),
  createdAt: z.string(),
  updatedAt: z.string(),
});
export type DentalToothNote = z.infer<typeof DentalToothNoteSchema>;

export const ToothNoteListSchema = z.object({ notes: z.array(DentalToothNoteSchema) });
export const ToothNoteAnswerSchema = z.object({ note: DentalToothNoteSchema });

export const CreateDentalToothNoteRequestSchema = z.object({
  id: z.string().uuid().optional(),
  toothNumbers: z.array(FdiToothIdSchema).min(1),
  noteText: z.string().trim().min(1).max(MAX_NOTE_TEXT),
});
export type CreateDentalToothNoteRequest = z.infer<typeof CreateDentalToothNoteRequestSchema>;

export const UpdateDentalToothNoteRequestSchema = z
  .object({
    noteText: z.string().trim().min(1).max(MAX_NOTE_TEXT).optional(),
    manualOffsetX: offsetSchema.optional(),
    manualOffsetY: offsetSchema.optional(),
  })
  .refine((body) => body.noteText !== undefined || body.manualOffsetX !== undefined || body.manualOffsetY !== undefined, { message: 'At least one field is required' });
export type UpdateDentalToothNoteRequest = z.infer<typeof UpdateDentalToothNoteRequestSchema>;

type Row = Record<string, unknown>;

function numbers(value: unknown): number[] {
  return Array.isArray(value) ? value.filter((entry): entry is number => typeof entry === 'number' && Number.isInteger(entry)) : [];
}

function offset(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** A replica row as a note: teeth from `toothNumbers`, else `toothId`, else `toothIds`; text from `noteText`, else `note`, else `body`. */
export function noteFromRow(row: Row, partyId: string): DentalToothNote | null {
  if (typeof row.id !== 'string') return null;
  const teeth = numbers(row.toothNumbers).length > 0 ? numbers(row.toothNumbers) : typeof row.toothId === 'number' ? [row.toothId] : numbers(row.toothIds);
  const text = [row.noteText, row.note, row.body].find((value): value is string => typeof value === 'string') ?? '';
  if (teeth.length === 0) return null;
  const createdAt = typeof row.createdAt === 'string' ? row.createdAt : '';
  return {
    id: row.id,
    partyId,
    noteText: text,
    toothNumbers: teeth,
    manualOffsetX: offset(row.manualOffsetX),
    manualOffsetY: offset(row.manualOffsetY),
    createdAt,
    updatedAt: typeof row.updatedAt === 'string' ? row.updatedAt : createdAt,
  };
}

/** Whether a replica row is a note of this patient. */
export function isNoteOf(row: Row, partyId: string): boolean {
  return row.patientPartyId === partyId || (row.patientPartyId === undefined && row.partyId === partyId);
}
