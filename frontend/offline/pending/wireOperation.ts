/**
 * Turning a stored record and its decrypted payload into the operation the
 * sync engine pushes. A dental record fails with a code when it cannot be sent:
 * "UNSUPPORTED_KIND", "LEGACY_KEY_UNSUPPORTED" and "CLIENT_VALIDATION" for good
 * (the engine holds it for attention), "BRANCH_UNAVAILABLE" until a branch is
 * selected (it stays queued).
 */
import { PLACEHOLDER_BRANCH_ID } from '../fixedIds';
import { formatHlcStamp } from './hybridClock';
import { isDentalKind, type DentalSafeQueueKind, type DentalSyncOperationKind } from './operationKinds';
import { isUuid, type PendingOperationRecord } from './pendingOperationRecord';
import {
  CommercialPushOperationSchema,
  DENTAL_SYNC_DEPENDS_ON_MAX,
  DentalPushOperationSchema,
  type CommercialWireOperation,
  type DentalWireOperation,
} from './pushOperationSchema';

export type { CommercialWireOperation, DentalWireOperation } from './pushOperationSchema';

export type WireBuildContext = {
  tenantId: string;
  userId: string;
  deviceId: string;
  selectedBranchId: string | null;
  lease: { policyLeaseId: string; configVersion: number; rulesetVersion: number };
};

export type WireBuildResult = { ok: true; operation: DentalWireOperation } | { ok: false; code: string; retryable: boolean };

export const WIRE_BUILD_CODES = {
  unsupportedKind: 'UNSUPPORTED_KIND',
  legacyKey: 'LEGACY_KEY_UNSUPPORTED',
  branchUnavailable: 'BRANCH_UNAVAILABLE',
  clientValidation: 'CLIENT_VALIDATION',
} as const;

type JsonRecord = Record<string, unknown>;

function isRecord(value: unknown): value is JsonRecord {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function bodyOf(payload: JsonRecord): JsonRecord {
  return isRecord(payload.body) ? payload.body : {};
}

/** A new entity's body keeps a UUID `id`; anything else takes the operation id. */
function withEntityId(body: JsonRecord, operationId: string): JsonRecord {
  return isUuid(body.id) ? body : { ...body, id: operationId };
}

/** The five kinds of the older online queue send only the fields their endpoints take. */
const QUEUE_KIND_PAYLOADS: Readonly<Record<DentalSafeQueueKind, (payload: JsonRecord, operationId: string) => JsonRecord>> = {
  'dental.patient.update': (payload) => ({ partyId: payload.partyId, body: bodyOf(payload) }),
  'dental.tooth_note.upsert': (payload, operationId) => ({ partyId: payload.partyId, body: withEntityId(bodyOf(payload), operationId) }),
  'dental.appointment.create': (payload, operationId) => ({ body: withEntityId(bodyOf(payload), operationId) }),
  'dental.appointment.update': (payload) => ({ appointmentId: payload.appointmentId, body: bodyOf(payload) }),
  'dental.appointment.status': (payload) => ({ appointmentId: payload.appointmentId, body: bodyOf(payload) }),
};

function wirePayload(kind: DentalSyncOperationKind, payload: unknown, operationId: string): unknown {
  if (Object.hasOwn(QUEUE_KIND_PAYLOADS, kind)) {
    return QUEUE_KIND_PAYLOADS[kind as DentalSafeQueueKind](isRecord(payload) ? payload : {}, operationId);
  }
  if (!isRecord(payload)) return payload;
  const { tenantId: _tenantId, ...rest } = payload;
  return rest;
}

/** The record's stamp, else one built from its creation time (left out when that is not a valid time). */
function wireClock(record: PendingOperationRecord, operationId: string): string | undefined {
  if (typeof record.hlc === 'string' && record.hlc !== '') return record.hlc;
  const createdMs = Date.parse(record.clientCreatedAt);
  if (!Number.isFinite(createdMs) || createdMs < 0) return undefined;
  try {
    return formatHlcStamp({ physical: Math.floor(createdMs), logical: 0, deviceId: String(record.deviceId), operationId });
  } catch {
    return undefined;
  }
}

function envelopeFor(record: PendingOperationRecord, lease: WireBuildContext['lease']) {
  return {
    policyLeaseId: lease.policyLeaseId,
    configVersion: lease.configVersion,
    rulesetVersion: lease.rulesetVersion,
    clientCreatedAt: record.envelope?.clientCreatedAt ?? record.clientCreatedAt,
  };
}

function failure(code: string, retryable = false): WireBuildResult {
  return { ok: false, code, retryable };
}

export function buildDentalWireOperation(record: PendingOperationRecord, payload: unknown, context: WireBuildContext): WireBuildResult {
  const { kind } = record;
  if (!isDentalKind(kind)) return failure(WIRE_BUILD_CODES.unsupportedKind);
  if (!isUuid(record.idempotencyKey)) return failure(WIRE_BUILD_CODES.legacyKey);
  const operationId = record.idempotencyKey;
  const branchId = record.branchId && record.branchId !== PLACEHOLDER_BRANCH_ID ? record.branchId : context.selectedBranchId;
  if (!branchId) return failure(WIRE_BUILD_CODES.branchUnavailable, true);
  const hlc = wireClock(record, operationId);
  const dependsOn = (Array.isArray(record.dependsOn) ? record.dependsOn : []).filter(isUuid).slice(0, DENTAL_SYNC_DEPENDS_ON_MAX);
  const candidate = {
    operationId,
    tenantId: context.tenantId,
    branchId,
    userId: context.userId,
    deviceId: context.deviceId,
    sequenceNumber: record.sequenceNumber,
    kind,
    payloadVersion: 1,
    payload: wirePayload(kind, payload, operationId),
    idempotencyKey: operationId,
    envelope: envelopeFor(record, context.lease),
    clientCreatedAt: record.clientCreatedAt,
    ...(hlc === undefined ? {} : { hlc }),
    ...(dependsOn.length > 0 ? { dependsOn } : {}),
  };
  const parsed = DentalPushOperationSchema.safeParse(candidate);
  return parsed.success ? { ok: true, operation: parsed.data } : failure(WIRE_BUILD_CODES.clientValidation);
}

/** The wire form of a commercial record: its own id and branch, the decrypted payload, the lease in its envelope. */
export function buildCommercialWireOperation(record: PendingOperationRecord, payload: unknown, context: WireBuildContext): CommercialWireOperation {
  return {
    operationId: record.id,
    tenantId: context.tenantId,
    branchId: record.branchId,
    userId: context.userId,
    deviceId: context.deviceId,
    sequenceNumber: record.sequenceNumber,
    kind: record.kind as CommercialWireOperation['kind'],
    payloadVersion: 1,
    payload,
    idempotencyKey: record.idempotencyKey,
    envelope: envelopeFor(record, context.lease),
    clientCreatedAt: record.clientCreatedAt,
  };
}

/** True when a commercial wire operation has the format the commercial push accepts. */
export function isValidCommercialWireOperation(operation: CommercialWireOperation): boolean {
  return CommercialPushOperationSchema.safeParse(operation).success;
}
