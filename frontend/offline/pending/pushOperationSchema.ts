/** The operation formats the push requests accept: what a wire operation must satisfy before it is sent. */
import { z } from 'zod';
import { DENTAL_SYNC_OPERATION_KINDS } from './operationKinds';
import { OfflineOperationEnvelopeSchema, UuidSchema } from './pendingOperationRecord';

/** The most dependencies one dental operation may name. */
export const DENTAL_SYNC_DEPENDS_ON_MAX = 50;

export const IDEMPOTENCY_KEY_MISMATCH_MESSAGE = 'idempotencyKey must equal operationId';

export const DentalPushOperationSchema = z
  .object({
    operationId: UuidSchema,
    tenantId: UuidSchema,
    branchId: UuidSchema,
    userId: UuidSchema,
    deviceId: UuidSchema,
    sequenceNumber: z.number().int().min(1),
    kind: z.enum(DENTAL_SYNC_OPERATION_KINDS),
    payloadVersion: z.literal(1),
    payload: z.record(z.string(), z.unknown()),
    idempotencyKey: UuidSchema,
    envelope: OfflineOperationEnvelopeSchema,
    clientCreatedAt: z.iso.datetime({ offset: true }),
    hlc: z.string().min(1).max(160).optional(),
    dependsOn: z.array(UuidSchema).max(DENTAL_SYNC_DEPENDS_ON_MAX).optional(),
  })
  .refine((operation) => operation.idempotencyKey === operation.operationId, {
    message: IDEMPOTENCY_KEY_MISMATCH_MESSAGE,
    path: ['idempotencyKey'],
  });

/** The kinds the commercial push accepts; this client sends the first and the fourth. */
export const COMMERCIAL_PUSH_KINDS = [
  'commercial.document.create',
  'commercial.sale.recorded',
  'commercial.party.created',
  'inventory.movement.recorded',
  'ledger.payment.recorded',
  'custom.field.patch',
  'reference.product.updated',
  'reference.party.updated',
] as const;

export const CommercialPushOperationSchema = z.object({
  operationId: UuidSchema,
  tenantId: UuidSchema,
  branchId: UuidSchema,
  userId: UuidSchema,
  deviceId: UuidSchema,
  sequenceNumber: z.number().int().min(1),
  kind: z.enum(COMMERCIAL_PUSH_KINDS),
  payloadVersion: z.literal(1),
  payload: z.unknown(),
  idempotencyKey: z.string().min(1).max(128),
  envelope: OfflineOperationEnvelopeSchema,
  clientCreatedAt: z.iso.datetime({ offset: true }),
});

export type DentalWireOperation = z.infer<typeof DentalPushOperationSchema>;
export type CommercialWireOperation = z.infer<typeof CommercialPushOperationSchema>;
