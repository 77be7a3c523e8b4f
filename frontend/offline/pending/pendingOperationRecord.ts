/**
 * The outbox record: one row of `pendingOperations`. Records written by this
 * version carry every field from `opVersion` to `serverOutcome`; older records
 * lack them and are still read and pushed. Commercial records carry no clock
 * stamp, dependencies or entity fields.
 */
import { z } from 'zod';
import { FailureClassSchema, OperationLastErrorSchema, type FailureClass } from '../../foundation/api/failureClass';
import type { PendingOperationRow } from '../localRows';
import { isDentalKind } from './operationKinds';

export const PENDING_OPERATION_ENVELOPE_VERSION = 2;

/** The table the outbox lives in; version 2 payloads are bound to it and to the row's id. */
export const PENDING_OPERATIONS_TABLE = 'pendingOperations';

export const PENDING_OPERATION_STATUSES = ['pending', 'salvaged', 'lost'] as const;
export const PENDING_OPERATION_SERVER_OUTCOMES = ['accepted', 'duplicate', 'conflicted', 'rejected', 'deferred'] as const;

const SCOPE_KEY_PATTERN = /^[0-9a-f-]{36}:[0-9a-f-]{36}$/i;

const isoTime = z.iso.datetime({ offset: true });
/** Any 8-4-4-4-12 hexadecimal id, as the clinic service accepts it. */
export const UuidSchema = z.guid();

const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isUuid(value: unknown): value is string {
  return typeof value === 'string' && UUID_PATTERN.test(value);
}

export const PendingOperationStatusSchema = z.enum(PENDING_OPERATION_STATUSES);
export const PendingOperationServerOutcomeSchema = z.enum(PENDING_OPERATION_SERVER_OUTCOMES);
export const PendingOperationErrorClassSchema = FailureClassSchema;

export const OfflineOperationEnvelopeSchema = z.object({
  policyLeaseId: UuidSchema,
  configVersion: z.number().int().min(1),
  rulesetVersion: z.number().int().min(1),
  clientCreatedAt: isoTime,
});

/** The fields every record has (older records got them from the schema upgrades' back-fills). */
const baseRecordShape = {
  id: z.string().min(1),
  scopeKey: z.string().regex(SCOPE_KEY_PATTERN),
  kind: z.string().min(1),
  envelope: OfflineOperationEnvelopeSchema,
  payload: z.unknown(),
  status: PendingOperationStatusSchema,
  clientCreatedAt: isoTime,
  retryCount: z.number().int().min(0),
  salvagedAt: isoTime.nullable(),
  deviceId: UuidSchema,
  sequenceNumber: z.number().int().min(1),
  idempotencyKey: z.string().min(1).max(128),
  branchId: UuidSchema,
  needsAttention: z.boolean(),
};

/** The fields of this version; absent on older records. */
const currentRecordShape = {
  opVersion: z.literal(PENDING_OPERATION_ENVELOPE_VERSION),
  hlc: z.string().min(1).max(160),
  dependsOn: z.array(UuidSchema),
  entityType: z.string().min(1).max(64),
  entityId: z.string().min(1).max(128),
  baseFields: z.array(z.string().min(1)),
  lastError: OperationLastErrorSchema.nullable(),
  attemptAt: isoTime.nullable(),
  serverOutcome: PendingOperationServerOutcomeSchema.nullable(),
};

const ALWAYS_ON_CURRENT_RECORDS = ['lastError', 'attemptAt', 'serverOutcome'] as const;
const ALWAYS_ON_CURRENT_DENTAL_RECORDS = ['hlc', 'dependsOn', 'entityType', 'entityId'] as const;

export const PendingOperationRecordSchema = z
  .object({ ...baseRecordShape, ...z.object(currentRecordShape).partial().shape })
  .superRefine((record, context) => {
    if (record.opVersion !== PENDING_OPERATION_ENVELOPE_VERSION) return;
    if (!isUuid(record.id)) context.addIssue({ code: 'custom', path: ['id'], message: 'id must be a UUID on records of this version' });
    const required = isDentalKind(record.kind) ? [...ALWAYS_ON_CURRENT_RECORDS, ...ALWAYS_ON_CURRENT_DENTAL_RECORDS] : ALWAYS_ON_CURRENT_RECORDS;
    for (const field of required) {
      if (record[field] === undefined) context.addIssue({ code: 'custom', path: [field], message: `${field} is required on records of this version` });
    }
  });

export type PendingOperationStatus = z.infer<typeof PendingOperationStatusSchema>;
export type PendingOperationServerOutcome = z.infer<typeof PendingOperationServerOutcomeSchema>;
export type PendingOperationErrorClass = FailureClass;
export type OfflineOperationEnvelope = z.infer<typeof OfflineOperationEnvelopeSchema>;
export type PendingOperationLastError = z.infer<typeof OperationLastErrorSchema>;
export type PendingOperationRecord = z.infer<typeof PendingOperationRecordSchema>;

/** A stored outbox row as a record; rows are validated when written, so reading only retypes them. */
export function asPendingOperationRecord(row: PendingOperationRow): PendingOperationRecord {
  return row as unknown as PendingOperationRecord;
}

/** True for a record written by this version (it carries a clock stamp and entity fields when dental). */
export function isCurrentRecord(record: PendingOperationRecord): boolean {
  return record.opVersion === PENDING_OPERATION_ENVELOPE_VERSION;
}
