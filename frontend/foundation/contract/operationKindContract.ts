/**
 * The operation kinds both programs agree on, read from
 * contract/operationKinds.json (the service builds its table from the same
 * file). The file is checked when this module loads: a kind that waits for an
 * unknown kind, a status on a kind that sets none, an entity found neither by
 * an id path nor by a natural key, or an unknown permission stops the client
 * at start instead of at the first push.
 */
import { z } from 'zod';
import contractFile from '../../../contract/operationKinds.json';
import { PermissionSchema, type Permission } from '../permissions/permissionStrings';

/** A step into the payload: a field name or a list index. */
export type PayloadPath = readonly (string | number)[];

export type OperationChannel = 'dental' | 'commercial';
export type OperationEffect = 'create' | 'upsert' | 'update' | 'delete' | 'setStatus' | 'movement';

export interface OperationKindEntry {
  kind: string;
  channel: OperationChannel;
  /** The `entityType` stored on the record and in the replica. */
  entityType: string;
  effect: OperationEffect;
  /** Where the entity id sits in the payload; null when the entity is found by its natural key. */
  entityIdPath: PayloadPath | null;
  /** A payload field whose text names the entity too (a catalog entry key). */
  naturalKey: string | null;
  /** The status a `setStatus` kind writes. */
  status: string | null;
  /** Every one of these is needed. */
  permissions: readonly Permission[];
  payloadFields: readonly string[];
  optionalPayloadFields: readonly string[];
  /** Further kinds whose pending operations on the referred entities this kind waits for. */
  waitsFor: readonly string[];
  /** Creates its entity (`create` or `upsert`): later operations on the entity wait for it. */
  creates: boolean;
}

const NAME = /^[A-Za-z][A-Za-z0-9]*$/;
const PATH = /^[A-Za-z][A-Za-z0-9]*(\.([A-Za-z][A-Za-z0-9]*|\d+))*$/;

const RowSchema = z
  .object({
    kind: z.string().regex(/^[a-z]+(\.[a-z_]+)+$/),
    channel: z.enum(['dental', 'commercial']),
    entityType: z.string().regex(/^[a-z_]{1,64}$/),
    effect: z.enum(['create', 'upsert', 'update', 'delete', 'setStatus', 'movement']),
    entityIdPath: z.string().regex(PATH).nullable(),
    naturalKey: z.string().regex(NAME).optional(),
    status: z.string().regex(/^[a-z_]+$/).optional(),
    permissions: z.array(PermissionSchema).min(1),
    payloadFields: z.array(z.string().regex(NAME)).optional(),
    optionalPayloadFields: z.array(z.string().regex(NAME)).optional(),
    waitsFor: z.array(z.string()).optional(),
  })
  .strict();

const FileSchema = z
  .object({ kinds: z.array(RowSchema).min(1) })
  .strict()
  .superRefine(({ kinds }, ctx) => {
    const names = new Set<string>();
    kinds.forEach((row, index) => {
      const problem = (message: string) => ctx.addIssue({ code: 'custom', path: ['kinds', index], message: `${row.kind}: ${message}` });
      if (names.has(row.kind)) problem('named twice');
      names.add(row.kind);
      if (row.entityIdPath === null && row.naturalKey === undefined) problem('no entity id path and no natural key');
      if ((row.effect === 'setStatus') !== (row.status !== undefined)) problem('a status goes with the setStatus effect, and only there');
    });
    kinds.forEach((row, index) => {
      for (const waited of row.waitsFor ?? [])
        if (!names.has(waited)) ctx.addIssue({ code: 'custom', path: ['kinds', index, 'waitsFor'], message: `${row.kind}: waits for unknown kind ${waited}` });
    });
  });

function payloadPath(text: string): PayloadPath {
  return text.split('.').map((step) => (/^\d+$/.test(step) ? Number(step) : step));
}

/** The entries of a contract file's text; throws with every problem found. */
export function readOperationKinds(file: unknown): readonly OperationKindEntry[] {
  return FileSchema.parse(file).kinds.map((row) => ({
    kind: row.kind,
    channel: row.channel,
    entityType: row.entityType,
    effect: row.effect,
    entityIdPath: row.entityIdPath === null ? null : payloadPath(row.entityIdPath),
    naturalKey: row.naturalKey ?? null,
    status: row.status ?? null,
    permissions: row.permissions,
    payloadFields: row.payloadFields ?? [],
    optionalPayloadFields: row.optionalPayloadFields ?? [],
    waitsFor: row.waitsFor ?? [],
    creates: row.effect === 'create' || row.effect === 'upsert',
  }));
}

export const OPERATION_KINDS: readonly OperationKindEntry[] = readOperationKinds(contractFile);
