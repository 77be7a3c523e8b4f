/**
 * The operation kinds of the outbox, as one table: two commercial kinds and
 * forty-seven dental kinds. Each row says which entity the operation touches
 * and where its id sits in the payload, which payload fields the kind
 * carries, whether a screen enqueues it offline, whether the older online
 * queue accepts it, which permissions a local write needs, whether it creates
 * its entity, and which further kinds an operation on the same entity waits
 * for. The per-kind local writers live with the clinic features that call
 * them; they read their metadata here.
 */
import type { Permission } from '../../foundation/permissions/permissionStrings';

export const COMMERCIAL_OPERATION_KINDS = ['commercial.document.create', 'inventory.movement.recorded'] as const;

export const DENTAL_SYNC_OPERATION_KINDS = [
  'dental.patient.create',
  'dental.patient.update',
  'dental.patient.delete',
  'dental.tooth_note.upsert',
  'dental.tooth_note.delete',
  'dental.appointment.create',
  'dental.appointment.update',
  'dental.appointment.status',
  'dental.visit.start',
  'dental.visit.complete',
  'dental.visit.void',
  'dental.doctor.create',
  'dental.doctor.update',
  'dental.doctor.delete',
  'dental.doctor_service.create',
  'dental.doctor_service.update',
  'dental.doctor_service.deactivate',
  'dental.catalog_treatment.create',
  'dental.catalog_treatment.archive',
  'dental.catalog_specialty.create',
  'dental.treatment.create',
  'dental.treatment.update',
  'dental.treatment.delete',
  'dental.patient_payment.create',
  'dental.patient_payment.reverse',
  'dental.doctor_payment.create',
  'dental.doctor_payment.reverse',
  'dental.expense.create',
  'dental.expense.update',
  'dental.expense.cancel',
  'dental.expense_payment.create',
  'dental.expense_payment.reverse',
  'dental.laboratory.create',
  'dental.laboratory.update',
  'dental.inventory_item.create',
  'dental.inventory_item.update',
  'dental.inventory.restock',
  'dental.inventory.supply',
  'dental.inventory.adjust',
  'dental.inventory.consume',
  'dental.patient_file.create',
  'dental.patient_file.update',
  'dental.patient_file.delete',
  'dental.doctor_file.create',
  'dental.doctor_file.update',
  'dental.doctor_file.delete',
  'dental.expense_file.create',
] as const;

export type CommercialOperationKind = (typeof COMMERCIAL_OPERATION_KINDS)[number];
export type DentalSyncOperationKind = (typeof DENTAL_SYNC_OPERATION_KINDS)[number];
export type PendingOperationKind = CommercialOperationKind | DentalSyncOperationKind;

/** A step into the payload: a field name or a list index. */
export type PayloadPath = readonly (string | number)[];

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

interface RowOptions {
  optional?: readonly string[];
  writer?: boolean;
  queue?: boolean;
  create?: boolean;
  extras?: readonly DentalSyncOperationKind[];
}

function row(
  entityType: string,
  entityIdPath: PayloadPath | null,
  payloadFields: readonly string[],
  permissions: readonly Permission[],
  options: RowOptions = {},
): Omit<DentalOperationKindRow, 'kind'> {
  return {
    entityType,
    entityIdPath,
    payloadFields,
    optionalPayloadFields: options.optional ?? [],
    offlineWriter: options.writer ?? true,
    onlineQueue: options.queue ?? false,
    permissions,
    create: options.create ?? false,
    dependencyExtraKinds: options.extras ?? [],
  };
}

const PARTY: readonly Permission[] = ['party:manage'];
const SALE: readonly Permission[] = ['sale:write'];
const EXPENSE_WRITE: readonly Permission[] = ['expense:write'];
const EXPENSE_FINALIZE: readonly Permission[] = ['expense:finalize'];
const INVENTORY_MANAGE: readonly Permission[] = ['inventory:manage'];
const INVENTORY_MOVE: readonly Permission[] = ['inventory:move'];
const PARTY_UPLOAD: readonly Permission[] = ['party:manage', 'upload:write'];
const EXPENSE_UPLOAD: readonly Permission[] = ['expense:write', 'upload:write'];

const BODY_ID = ['body', 'id'] as const;
const BODY_ITEM = ['body', 'itemId'] as const;

const DENTAL_KIND_ROWS: Readonly<Record<DentalSyncOperationKind, Omit<DentalOperationKindRow, 'kind'>>> = {
  'dental.patient.create': row('patient', BODY_ID, ['body'], PARTY, { create: true }),
  'dental.patient.update': row('patient', ['partyId'], ['tenantId', 'partyId', 'body'], PARTY, { queue: true }),
  'dental.patient.delete': row('patient', ['partyId'], ['partyId'], PARTY),
  'dental.tooth_note.upsert': row('tooth_note', BODY_ID, ['tenantId', 'partyId', 'body'], PARTY, { queue: true, create: true }),
  'dental.tooth_note.delete': row('tooth_note', ['noteId'], ['partyId', 'noteId'], PARTY),
  'dental.appointment.create': row('appointment', BODY_ID, ['tenantId', 'body'], SALE, { queue: true, create: true }),
  'dental.appointment.update': row('appointment', ['appointmentId'], ['tenantId', 'appointmentId', 'body'], SALE, { queue: true }),
  'dental.appointment.status': row('appointment', ['appointmentId'], ['tenantId', 'appointmentId', 'body'], SALE, { queue: true }),
  'dental.visit.start': row('visit', ['visitId'], ['visitId', 'body'], SALE, {
    create: true,
    extras: ['dental.appointment.status', 'dental.appointment.update'],
  }),
  'dental.visit.complete': row('visit', ['visitId'], ['visitId', 'body'], SALE, { optional: ['followUpAppointmentId'] }),
  'dental.visit.void': row('visit', ['visitId'], ['visitId'], SALE),
  'dental.doctor.create': row('doctor', ['partyId'], ['partyId', 'serviceIds', 'body'], PARTY, { create: true }),
  'dental.doctor.update': row('doctor', ['partyId'], ['partyId', 'body'], PARTY),
  'dental.doctor.delete': row('doctor', ['partyId'], ['partyId'], PARTY),
  'dental.doctor_service.create': row('doctor_service', ['serviceId'], ['partyId', 'serviceId', 'body'], PARTY, { create: true }),
  'dental.doctor_service.update': row('doctor_service', ['serviceId'], ['partyId', 'serviceId', 'body'], PARTY),
  'dental.doctor_service.deactivate': row('doctor_service', ['serviceId'], ['partyId', 'serviceId'], PARTY),
  'dental.catalog_treatment.create': row('catalog_treatment', ['id'], ['id', 'entryKey', 'body'], PARTY, { create: true }),
  'dental.catalog_treatment.archive': row('catalog_treatment', null, ['entryKey'], PARTY),
  'dental.catalog_specialty.create': row('catalog_specialty', ['id'], ['id', 'entryKey', 'body'], PARTY, { writer: false, create: true }),
  'dental.treatment.create': row('treatment', ['treatmentId'], ['partyId', 'treatmentId', 'body'], PARTY, {
    optional: ['initialPaymentId', 'laboratoryExpenseId'],
    create: true,
  }),
  'dental.treatment.update': row('treatment', ['treatmentId'], ['partyId', 'treatmentId', 'body'], PARTY, {
    extras: ['dental.treatment.update'],
  }),
  'dental.treatment.delete': row('treatment', ['treatmentId'], ['partyId', 'treatmentId'], PARTY, {
    extras: ['dental.treatment.update', 'dental.patient_payment.create', 'dental.patient_payment.reverse'],
  }),
  'dental.patient_payment.create': row('patient_payment', ['paymentId'], ['partyId', 'paymentId', 'body'], PARTY, {
    create: true,
    extras: ['dental.treatment.update'],
  }),
  'dental.patient_payment.reverse': row('patient_payment', ['paymentId'], ['partyId', 'paymentId', 'body'], PARTY),
  'dental.doctor_payment.create': row('doctor_payment', ['paymentId'], ['partyId', 'paymentId', 'body'], EXPENSE_FINALIZE, { create: true }),
  'dental.doctor_payment.reverse': row('doctor_payment', ['paymentId'], ['partyId', 'paymentId', 'body'], EXPENSE_FINALIZE),
  'dental.expense.create': row('expense', ['expenseId'], ['expenseId', 'body'], EXPENSE_WRITE, { optional: ['initialPaymentId'], create: true }),
  'dental.expense.update': row('expense', ['expenseId'], ['expenseId', 'body'], EXPENSE_WRITE, { writer: false }),
  'dental.expense.cancel': row('expense', ['expenseId'], ['expenseId'], EXPENSE_WRITE, {
    extras: ['dental.expense.update', 'dental.expense_payment.reverse'],
  }),
  'dental.expense_payment.create': row('expense_payment', ['paymentId'], ['expenseId', 'paymentId', 'body'], EXPENSE_FINALIZE, {
    create: true,
    extras: ['dental.expense.update'],
  }),
  'dental.expense_payment.reverse': row('expense_payment', ['paymentId'], ['expenseId', 'paymentId', 'body'], EXPENSE_FINALIZE),
  'dental.laboratory.create': row('laboratory', ['laboratoryId'], ['laboratoryId', 'body'], EXPENSE_WRITE, { create: true }),
  'dental.laboratory.update': row('laboratory', ['laboratoryId'], ['laboratoryId', 'body'], EXPENSE_WRITE),
  'dental.inventory_item.create': row('inventory_item', ['itemId'], ['itemId', 'body'], INVENTORY_MANAGE, { create: true }),
  'dental.inventory_item.update': row('inventory_item', ['itemId'], ['itemId', 'body'], INVENTORY_MANAGE),
  'dental.inventory.restock': row('inventory_item', BODY_ITEM, ['body'], INVENTORY_MOVE),
  'dental.inventory.supply': row('inventory_item', ['body', 'lines', 0, 'itemId'], ['body'], INVENTORY_MOVE),
  'dental.inventory.adjust': row('inventory_item', BODY_ITEM, ['body'], INVENTORY_MOVE),
  'dental.inventory.consume': row('inventory_item', BODY_ITEM, ['body'], INVENTORY_MOVE, { writer: false }),
  'dental.patient_file.create': row('patient_file', ['fileId'], ['partyId', 'fileId', 'body'], PARTY_UPLOAD, { create: true }),
  'dental.patient_file.update': row('patient_file', ['fileId'], ['partyId', 'fileId', 'body'], PARTY, {
    extras: ['dental.patient_file.create'],
  }),
  'dental.patient_file.delete': row('patient_file', ['fileId'], ['partyId', 'fileId'], PARTY, { extras: ['dental.patient_file.create'] }),
  'dental.doctor_file.create': row('doctor_file', ['fileId'], ['partyId', 'fileId', 'body'], PARTY_UPLOAD, { create: true }),
  'dental.doctor_file.update': row('doctor_file', ['fileId'], ['partyId', 'fileId', 'body'], PARTY, {
    extras: ['dental.doctor_file.create'],
  }),
  'dental.doctor_file.delete': row('doctor_file', ['fileId'], ['partyId', 'fileId'], PARTY, { extras: ['dental.doctor_file.create'] }),
  'dental.expense_file.create': row('expense_file', ['fileId'], ['expenseId', 'fileId', 'body'], EXPENSE_UPLOAD, { create: true }),
};

export const DENTAL_OPERATION_KINDS: readonly DentalOperationKindRow[] = DENTAL_SYNC_OPERATION_KINDS.map((kind) => ({
  kind,
  ...DENTAL_KIND_ROWS[kind],
}));

export const PENDING_OPERATION_KINDS: readonly PendingOperationKind[] = [...COMMERCIAL_OPERATION_KINDS, ...DENTAL_SYNC_OPERATION_KINDS];

const DENTAL_KINDS: ReadonlySet<string> = new Set(DENTAL_SYNC_OPERATION_KINDS);
const COMMERCIAL_KINDS: ReadonlySet<string> = new Set(COMMERCIAL_OPERATION_KINDS);

export function isDentalKind(kind: unknown): kind is DentalSyncOperationKind {
  return typeof kind === 'string' && DENTAL_KINDS.has(kind);
}

export function isCommercialKind(kind: unknown): kind is CommercialOperationKind {
  return typeof kind === 'string' && COMMERCIAL_KINDS.has(kind);
}

export function dentalKindRow(kind: DentalSyncOperationKind): DentalOperationKindRow {
  return { kind, ...DENTAL_KIND_ROWS[kind] };
}

/** The kinds whose pending operations later operations on the same entity wait for. */
export const DENTAL_CREATE_KINDS: ReadonlySet<DentalSyncOperationKind> = new Set(
  DENTAL_OPERATION_KINDS.filter((entry) => entry.create).map((entry) => entry.kind),
);

/** The five kinds the older online queue replays against the ordinary dental endpoints. */
export const DENTAL_ONLINE_QUEUE_KINDS = DENTAL_OPERATION_KINDS.filter((entry) => entry.onlineQueue).map(
  (entry) => entry.kind,
) as readonly DentalSafeQueueKind[];

export type DentalSafeQueueKind =
  | 'dental.patient.update'
  | 'dental.tooth_note.upsert'
  | 'dental.appointment.create'
  | 'dental.appointment.update'
  | 'dental.appointment.status';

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
  return DENTAL_KIND_ROWS[kind].permissions;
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
  const path = DENTAL_KIND_ROWS[kind].entityIdPath;
  if (path === null) return null;
  const id = valueAtPath(payload, path);
  return typeof id === 'string' && id !== '' ? id : null;
}
