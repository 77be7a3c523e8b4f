/**
 * The operation kinds of the outbox: the rows of contract/operationKinds.json
 * (two commercial kinds and the dental kinds), with the two columns only this
 * client has, kept here as the exceptions to their defaults: the five kinds
 * of the older online queue, and the kinds no screen of this version enqueues
 * offline. A new kind is a row of the contract file; nothing here changes.
 * The per-kind local writers live with the clinic features that call them and
 * read their metadata here.
 */
import { OPERATION_KINDS, type OperationKindEntry, type PayloadPath } from '../../foundation/contract/operationKindContract';
import type { Permission } from '../../foundation/permissions/permissionStrings';

export type { PayloadPath } from '../../foundation/contract/operationKindContract';

/** A kind of the contract's commercial channel. */
export type CommercialOperationKind = string;
/** A kind of the contract's dental channel; a record of any other kind fails its check when it is written. */
export type DentalSyncOperationKind = `dental.${string}`;
export type PendingOperationKind = CommercialOperationKind | DentalSyncOperationKind;

/** The five kinds of the older online queue (which replays them against the ordinary dental endpoints). */
export type DentalSafeQueueKind =
  | 'dental.patient.update'
  | 'dental.tooth_note.upsert'
  | 'dental.appointment.create'
  | 'dental.appointment.update'
  | 'dental.appointment.status';

const OLDER_QUEUE_KINDS: readonly DentalSafeQueueKind[] = [
  'dental.patient.update',
  'dental.tooth_note.upsert',
  'dental.appointment.create',
  'dental.appointment.update',
  'dental.appointment.status',
];

/** Kinds the service applies but no screen of this version enqueues offline. */
const KINDS_WITHOUT_OFFLINE_WRITER: readonly DentalSyncOperationKind[] = ['dental.catalog_specialty.create', 'dental.expense.update', 'dental.inventory.consume'];

export interface DentalOperationKindRow {
  kind: DentalSyncOperationKind;
  /** The `entityType` stored on the record. */
  entityType: string;
  /** Where the entity id sits in the payload; null when the writer supplies it from outside the payload. */
  entityIdPath: PayloadPath | null;
  payloadFields: readonly string[];
  optionalPayloadFields: readonly string[];
  /** A screen of this version enqueues the kind through the offline writers. */
  offlineWriter: boolean;
  /** One of the five kinds of the older online queue. */
  onlineQueue: boolean;
  /** Every one of these is needed for a local write. */
  permissions: readonly Permission[];
  /** Creates its entity: later operations on the entity wait for it. */
  create: boolean;
  /** Further kinds whose pending operations on the referred entities this kind waits for. */
  dependencyExtraKinds: readonly DentalSyncOperationKind[];
}

function isDentalEntry(entry: OperationKindEntry): entry is OperationKindEntry & { kind: DentalSyncOperationKind } {
  return entry.channel === 'dental' && entry.kind.startsWith('dental.');
}

const DENTAL_ENTRIES = OPERATION_KINDS.filter(isDentalEntry);

function nonEmpty<T>(values: readonly T[]): readonly [T, ...T[]] {
  if (values.length === 0) throw new Error('contract/operationKinds.json holds no kind of a channel');
  return values as readonly [T, ...T[]];
}

export const COMMERCIAL_OPERATION_KINDS: readonly [CommercialOperationKind, ...CommercialOperationKind[]] = nonEmpty(
  OPERATION_KINDS.filter((entry) => entry.channel === 'commercial').map((entry) => entry.kind),
);
export const DENTAL_SYNC_OPERATION_KINDS: readonly [DentalSyncOperationKind, ...DentalSyncOperationKind[]] = nonEmpty(DENTAL_ENTRIES.map((entry) => entry.kind));

const DENTAL_KINDS: ReadonlySet<string> = new Set(DENTAL_SYNC_OPERATION_KINDS);
const COMMERCIAL_KINDS: ReadonlySet<string> = new Set(COMMERCIAL_OPERATION_KINDS);

for (const kind of [...OLDER_QUEUE_KINDS, ...KINDS_WITHOUT_OFFLINE_WRITER])
  if (!DENTAL_KINDS.has(kind)) throw new Error(`${kind} is not a dental kind of contract/operationKinds.json`);

const DENTAL_KIND_ROWS: ReadonlyMap<string, DentalOperationKindRow> = new Map(
  DENTAL_ENTRIES.map((entry) => [
    entry.kind,
    {
      kind: entry.kind,
      entityType: entry.entityType,
      entityIdPath: entry.entityIdPath,
      payloadFields: entry.payloadFields,
      optionalPayloadFields: entry.optionalPayloadFields,
      offlineWriter: !KINDS_WITHOUT_OFFLINE_WRITER.includes(entry.kind),
      onlineQueue: (OLDER_QUEUE_KINDS as readonly string[]).includes(entry.kind),
      permissions: entry.permissions,
      create: entry.creates,
      dependencyExtraKinds: entry.waitsFor as readonly DentalSyncOperationKind[],
    },
  ]),
);

export const DENTAL_OPERATION_KINDS: readonly DentalOperationKindRow[] = [...DENTAL_KIND_ROWS.values()];

export const PENDING_OPERATION_KINDS: readonly PendingOperationKind[] = [...COMMERCIAL_OPERATION_KINDS, ...DENTAL_SYNC_OPERATION_KINDS];

export function isDentalKind(kind: unknown): kind is DentalSyncOperationKind {
  return typeof kind === 'string' && DENTAL_KINDS.has(kind);
}

export function isCommercialKind(kind: unknown): kind is CommercialOperationKind {
  return typeof kind === 'string' && COMMERCIAL_KINDS.has(kind);
}

/** The row of `kind`; throws for a kind the contract does not hold. */
export function dentalKindRow(kind: DentalSyncOperationKind): DentalOperationKindRow {
  const row = DENTAL_KIND_ROWS.get(kind);
  if (!row) throw new Error(`${kind} is not a dental kind of contract/operationKinds.json`);
  return row;
}

/** The kinds whose pending operations later operations on the same entity wait for. */
export const DENTAL_CREATE_KINDS: ReadonlySet<DentalSyncOperationKind> = new Set(
  DENTAL_OPERATION_KINDS.filter((entry) => entry.create).map((entry) => entry.kind),
);

/** The five kinds the older online queue replays against the ordinary dental endpoints. */
export const DENTAL_ONLINE_QUEUE_KINDS: readonly DentalSafeQueueKind[] = OLDER_QUEUE_KINDS;

/** Which classes of dental change the older online queue accepts, and which it never does. */
export const DentalMutationClass = {
  safeOfflineQueue: DENTAL_ONLINE_QUEUE_KINDS,
  onlineOnly: [
    'dental.patient.payment',
    'dental.doctor.payment',
    'dental.expense.payment',
    'dental.inventory.restock',
    'dental.inventory.adjust',
    'dental.inventory.supply',
    'settings.security',
    'settings.permissions',
  ],
} as const;

const SAFE_QUEUE_KINDS: ReadonlySet<string> = new Set(DENTAL_ONLINE_QUEUE_KINDS);

export function isDentalSafeQueueKind(kind: unknown): kind is DentalSafeQueueKind {
  return typeof kind === 'string' && SAFE_QUEUE_KINDS.has(kind);
}

/** The permissions a local write of `kind` needs. */
export function permissionsForKind(kind: DentalSyncOperationKind): readonly Permission[] {
  return dentalKindRow(kind).permissions;
}

/** The value at `path` inside `value`, or undefined where the path leads nowhere. */
export function valueAtPath(value: unknown, path: PayloadPath): unknown {
  let current: unknown = value;
  for (const step of path) {
    if (current === null || typeof current !== 'object') return undefined;
    current = (current as Record<string | number, unknown>)[step];
  }
  return current;
}

/** The entity id a payload of `kind` names, or null when it names none (or the kind's id comes from the writer). */
export function entityIdOfPayload(kind: DentalSyncOperationKind, payload: unknown): string | null {
  const path = dentalKindRow(kind).entityIdPath;
  if (path === null) return null;
  const id = valueAtPath(payload, path);
  return typeof id === 'string' && id !== '' ? id : null;
}
