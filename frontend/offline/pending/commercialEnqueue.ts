/**
 * The commercial outbox entries: offline sales and purchases
 * ("commercial.document.create") and stock movements
 * ("inventory.movement.recorded"). Both need the network and the scope's key;
 * the record's id and idempotency key are the payload's `offlineRef`, the
 * payload is sealed (the key is active), and the record has no clock stamp,
 * dependencies or entity fields.
 */
import { z } from 'zod';
import { KeyError } from '../keys/keyErrors';
import type { LocalDatabase } from '../localDatabase';
import type { KeyValueStorage } from '../localStorageKeys';
import type { OperationPayloadCipher } from '../payloadCipher';
import type { LocalScopeKey } from '../scopeKey';
import { createUuidV7 } from '../uuidV7';
import type { CommercialOperationKind } from './operationKinds';
import { PendingOperationError } from './pendingOperationErrors';
import { OfflineOperationEnvelopeSchema, UuidSchema, type OfflineOperationEnvelope, type PendingOperationRecord } from './pendingOperationRecord';
import { storeNewPendingOperation } from './pendingOperationStore';

/** Minor units or scaled quantities as the forms keep them: integer texts, or integers. */
const nonNegativeInteger = z.union([z.string().regex(/^\d+$/), z.number().int().min(0)]);
const signedInteger = z.union([z.string().regex(/^-?\d+$/), z.number().int()]);

export const OfflineSaleLineSchema = z.object({
  productId: UuidSchema,
  variantId: UuidSchema.optional(),
  quantityScaled: signedInteger,
  unitPriceMinor: nonNegativeInteger,
  lineTotalMinor: nonNegativeInteger,
});

export const OfflineSalePayloadSchema = z.object({
  offlineRef: UuidSchema,
  documentType: z.enum(['sale', 'purchase']),
  branchId: UuidSchema,
  partyId: UuidSchema.nullable(),
  currency: z.string().regex(/^[A-Z]{3}$/),
  totalMinor: nonNegativeInteger,
  taxMinor: nonNegativeInteger,
  paymentMinor: nonNegativeInteger,
  paymentMethod: z.enum(['cash', 'card', 'deferred']),
  lines: z.array(OfflineSaleLineSchema).min(1),
});

export const OfflineInventoryMovementPayloadSchema = z.object({
  offlineRef: UuidSchema,
  branchId: UuidSchema,
  productId: UuidSchema,
  variantId: UuidSchema.nullable(),
  quantityDelta: z.string().regex(/^-?\d+$/),
  movementType: z.enum(['sale', 'adjustment', 'purchase', 'purchase_receipt', 'write_off']),
  reason: z.string().optional(),
  unitCost: z.string().regex(/^\d+$/).optional(),
});

export type OfflineSalePayload = z.infer<typeof OfflineSalePayloadSchema>;
export type OfflineInventoryMovementPayload = z.infer<typeof OfflineInventoryMovementPayloadSchema>;

/** A sale as the forms give it: the reference and the defaults are filled in. */
export type OfflineSaleDraft = Omit<OfflineSalePayload, 'offlineRef' | 'documentType' | 'partyId' | 'currency' | 'paymentMethod'> &
  Partial<Pick<OfflineSalePayload, 'documentType' | 'partyId' | 'currency' | 'paymentMethod'>>;

export const OFFLINE_SALE_DEFAULTS = { documentType: 'sale', partyId: null, currency: 'ILS', paymentMethod: 'cash' } as const;

export function buildOfflineSalePayload(draft: OfflineSaleDraft): OfflineSalePayload {
  return { offlineRef: createUuidV7(), ...OFFLINE_SALE_DEFAULTS, ...draft };
}

export interface CommercialRecordInput<Payload> {
  branchId: string;
  envelope: OfflineOperationEnvelope;
  payload: Payload;
}

export type RecordSaleInput = CommercialRecordInput<OfflineSalePayload>;
/** A movement without a reference gets a new one. */
export type RecordInventoryMovementInput = CommercialRecordInput<
  Omit<OfflineInventoryMovementPayload, 'offlineRef'> & { offlineRef?: string }
>;

export interface CommercialEnqueueEnvironment {
  cipher: OperationPayloadCipher;
  /** True when the web view reports no network. */
  isOffline: () => boolean;
  storage?: KeyValueStorage | null;
}

function validated<T>(schema: z.ZodType<T>, value: unknown, what: string): T {
  const parsed = schema.safeParse(value);
  if (parsed.success) return parsed.data;
  const path = parsed.error.issues[0]?.path.map(String).join('.') ?? '';
  throw new PendingOperationError('VALIDATION_ERROR', path ? `${what}.${path}` : what);
}

async function recordCommercial<Payload extends { offlineRef: string }>(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  kind: CommercialOperationKind,
  input: { branchId: string; envelope: unknown; payload: unknown },
  payloadSchema: z.ZodType<Payload>,
  environment: CommercialEnqueueEnvironment,
): Promise<PendingOperationRecord> {
  if (environment.isOffline()) throw new KeyError('NETWORK_UNAVAILABLE');
  if (!environment.cipher.hasActiveKey(scopeKey)) throw new KeyError('CRYPTO_NOT_READY');
  const envelope = validated(OfflineOperationEnvelopeSchema, input.envelope, 'envelope');
  const branchId = validated(UuidSchema, input.branchId, 'branchId');
  const payload = validated(payloadSchema, input.payload, kind);
  return storeNewPendingOperation(
    db,
    { scopeKey, operationId: payload.offlineRef, kind, branchId, envelope, payload, requireEncryption: false, dental: null },
    environment,
  );
}

export function recordSale(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  input: RecordSaleInput,
  environment: CommercialEnqueueEnvironment,
): Promise<PendingOperationRecord> {
  return recordCommercial(db, scopeKey, 'commercial.document.create', input, OfflineSalePayloadSchema, environment);
}

export function recordInventoryMovement(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  input: RecordInventoryMovementInput,
  environment: CommercialEnqueueEnvironment,
): Promise<PendingOperationRecord> {
  const payload = { ...input.payload, offlineRef: input.payload.offlineRef ?? createUuidV7() };
  return recordCommercial(db, scopeKey, 'inventory.movement.recorded', { ...input, payload }, OfflineInventoryMovementPayloadSchema, environment);
}
