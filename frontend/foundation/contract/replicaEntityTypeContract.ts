/**
 * The replica's entity types both programs agree on, read from
 * contract/replicaEntityTypes.json, in bootstrap order with the file types
 * last. A type with patient fields (or the patient itself) belongs to a
 * patient: the patient scope filters it.
 */
import { z } from 'zod';
import contractFile from '../../../contract/replicaEntityTypes.json';

export interface ReplicaEntityTypeEntry {
  entityType: string;
  /** A file entity type: only the version 2 pull and the bootstrap carry it. */
  file: boolean;
  isPatient: boolean;
  /** Fields naming the patient the entity belongs to, in order of preference. */
  patientFields: readonly string[];
}

const FileSchema = z
  .object({
    types: z
      .array(
        z
          .object({
            entityType: z.string().regex(/^[a-z_]{1,64}$/),
            file: z.boolean().optional(),
            isPatient: z.boolean().optional(),
            patientFields: z.array(z.string().regex(/^[A-Za-z][A-Za-z0-9]*$/)).optional(),
          })
          .strict(),
      )
      .min(1),
  })
  .strict()
  .superRefine(({ types }, ctx) => {
    const seen = new Set<string>();
    let fileSeen = false;
    types.forEach((type, index) => {
      const problem = (message: string) => ctx.addIssue({ code: 'custom', path: ['types', index], message: `${type.entityType}: ${message}` });
      if (seen.has(type.entityType)) problem('named twice');
      seen.add(type.entityType);
      if (fileSeen && type.file !== true) problem('file types come last');
      fileSeen ||= type.file === true;
    });
    if (types.filter((type) => type.isPatient === true).length !== 1) ctx.addIssue({ code: 'custom', path: ['types'], message: 'exactly one type is the patient' });
  });

/** The entries of a contract file's text; throws with every problem found. */
export function readReplicaEntityTypes(file: unknown): readonly ReplicaEntityTypeEntry[] {
  return FileSchema.parse(file).types.map((type) => ({
    entityType: type.entityType,
    file: type.file ?? false,
    isPatient: type.isPatient ?? false,
    patientFields: type.patientFields ?? [],
  }));
}

export const REPLICA_ENTITY_TYPES: readonly ReplicaEntityTypeEntry[] = readReplicaEntityTypes(contractFile);

/** Whether entities of the type belong to a patient (the patient scope filters them). */
export function belongsToPatient(type: ReplicaEntityTypeEntry): boolean {
  return type.isPatient || type.patientFields.length > 0;
}
