import { describe, expect, it } from 'vitest';
import { PLACEHOLDER_BRANCH_ID, PLACEHOLDER_POLICY_LEASE_ID } from '../fixedIds';
import type { PendingOperationRecord } from './pendingOperationRecord';
import { DentalPushOperationSchema, IDEMPOTENCY_KEY_MISMATCH_MESSAGE } from './pushOperationSchema';
import { buildCommercialWireOperation, buildDentalWireOperation, type WireBuildContext, type WireBuildResult } from './wireOperation';
import { DEVICE, SCOPE, TENANT, USER } from './testPendingEnvironment';

const OPERATION = '0190d000-0000-7000-8000-000000000001';
const BRANCH = '0190f000-0000-7000-8000-000000000001';
const SELECTED_BRANCH = '0190f000-0000-7000-8000-000000000002';
const REGISTERED_DEVICE = '0190c000-0000-7000-8000-0000000000ff';
const LEASE = { policyLeaseId: '01910000-0000-7000-8000-000000000001', configVersion: 4, rulesetVersion: 9 };
const PATIENT = '0190e000-0000-7000-8000-000000000001';
const CREATED_AT = '2026-03-01T09:00:00.000Z';

const context: WireBuildContext = { tenantId: TENANT, userId: USER, deviceId: REGISTERED_DEVICE, selectedBranchId: SELECTED_BRANCH, lease: LEASE };

function record(overrides: Partial<PendingOperationRecord> = {}): PendingOperationRecord {
  return {
    id: OPERATION,
    scopeKey: SCOPE,
    kind: 'dental.treatment.update',
    envelope: { policyLeaseId: PLACEHOLDER_POLICY_LEASE_ID, configVersion: 1, rulesetVersion: 1, clientCreatedAt: CREATED_AT },
    payload: null,
    status: 'pending',
    clientCreatedAt: CREATED_AT,
    retryCount: 0,
    salvagedAt: null,
    deviceId: DEVICE,
    sequenceNumber: 7,
    idempotencyKey: OPERATION,
    branchId: BRANCH,
    needsAttention: false,
    opVersion: 2,
    hlc: `001772355600000:00000003:${DEVICE}:${OPERATION}`,
    dependsOn: [],
    entityType: 'treatment',
    entityId: PATIENT,
    lastError: null,
    attemptAt: null,
    serverOutcome: null,
    ...overrides,
  };
}

function built(result: WireBuildResult) {
  if (!result.ok) throw new Error(`expected an operation, got ${result.code}`);
  return result.operation;
}

describe('building a dental wire operation', () => {
  it('carries the record, the context and the lease, and satisfies the push format', () => {
    const payload = { tenantId: TENANT, partyId: PATIENT, treatmentId: 't-1', body: { priceMinor: 5000 } };
    const operation = built(buildDentalWireOperation(record(), payload, context));
    expect(operation).toEqual({
      operationId: OPERATION,
      tenantId: TENANT,
      branchId: BRANCH,
      userId: USER,
      deviceId: REGISTERED_DEVICE,
      sequenceNumber: 7,
      kind: 'dental.treatment.update',
      payloadVersion: 1,
      payload: { partyId: PATIENT, treatmentId: 't-1', body: { priceMinor: 5000 } },
      idempotencyKey: OPERATION,
      envelope: { ...LEASE, clientCreatedAt: CREATED_AT },
      clientCreatedAt: CREATED_AT,
      hlc: record().hlc,
    });
  });

  it.each<[string, Partial<PendingOperationRecord>, Partial<WireBuildContext>, string, boolean]>([
    ['a kind outside the dental kinds', { kind: 'commercial.document.create' }, {}, 'UNSUPPORTED_KIND', false],
    ['an idempotency key that is not a UUID', { idempotencyKey: 'legacy-42' }, {}, 'LEGACY_KEY_UNSUPPORTED', false],
    ['the placeholder branch while no branch is selected', { branchId: PLACEHOLDER_BRANCH_ID }, { selectedBranchId: null }, 'BRANCH_UNAVAILABLE', true],
    ['a sequence number of 0', { sequenceNumber: 0 }, {}, 'CLIENT_VALIDATION', false],
    ['a lease that is not a UUID', {}, { lease: { ...LEASE, policyLeaseId: 'lease' } }, 'CLIENT_VALIDATION', false],
  ])('fails for %s', (_case, change, contextChange, code, retryable) => {
    expect(buildDentalWireOperation(record(change), { partyId: PATIENT }, { ...context, ...contextChange })).toEqual({ ok: false, code, retryable });
  });

  it('sends a record of the placeholder branch to the selected branch', () => {
    expect(built(buildDentalWireOperation(record({ branchId: PLACEHOLDER_BRANCH_ID }), {}, context)).branchId).toBe(SELECTED_BRANCH);
  });

  it('fails with CLIENT_VALIDATION when a payload that is not a record reaches a kind that sends its payload as stored', () => {
    expect(buildDentalWireOperation(record(), 'text', context)).toEqual({ ok: false, code: 'CLIENT_VALIDATION', retryable: false });
  });

  it.each<[string, string, unknown, Record<string, unknown>]>([
    ['a patient edit keeps its party and body', 'dental.patient.update', { tenantId: TENANT, partyId: PATIENT, body: { name: 'N' }, extra: 1 }, { partyId: PATIENT, body: { name: 'N' } }],
    ['a tooth note with a non-UUID id takes the operation id', 'dental.tooth_note.upsert', { tenantId: TENANT, partyId: PATIENT, body: { id: 'note-7', noteText: 'x' } }, { partyId: PATIENT, body: { id: OPERATION, noteText: 'x' } }],
    ['a tooth note with a UUID id keeps it', 'dental.tooth_note.upsert', { partyId: PATIENT, body: { id: PATIENT } }, { partyId: PATIENT, body: { id: PATIENT } }],
    ['an appointment without a body gets one with the operation id', 'dental.appointment.create', { tenantId: TENANT }, { body: { id: OPERATION } }],
    ['a status change whose body is not a record sends an empty body', 'dental.appointment.status', { appointmentId: PATIENT, body: 'arrived' }, { appointmentId: PATIENT, body: {} }],
    ['an appointment edit keeps the appointment and body', 'dental.appointment.update', { tenantId: TENANT, appointmentId: PATIENT, body: { note: 'n' } }, { appointmentId: PATIENT, body: { note: 'n' } }],
    ['any other kind sends the stored payload without the tenant', 'dental.visit.void', { tenantId: TENANT, visitId: PATIENT }, { visitId: PATIENT }],
  ])('shapes the payload: %s', (_case, kind, payload, expected) => {
    expect(built(buildDentalWireOperation(record({ kind }), payload, context)).payload).toEqual(expected);
  });

  it('sends the first 50 of the UUIDs the record depends on', () => {
    const ids = Array.from({ length: 60 }, (_, index) => `0190d000-0000-7000-8000-${String(index).padStart(12, '0')}`);
    const operation = built(buildDentalWireOperation(record({ dependsOn: ['not-a-uuid', ...ids] }), {}, context));
    expect(operation.dependsOn).toEqual(ids.slice(0, 50));
    expect(built(buildDentalWireOperation(record({ dependsOn: ['not-a-uuid'] }), {}, context))).not.toHaveProperty('dependsOn');
  });

  it.each<[string, Partial<PendingOperationRecord>, string | undefined]>([
    ['from the creation time of a record without a stamp', { hlc: undefined }, `001772355600000:00000000:${DEVICE}:${OPERATION}`],
    ['not at all when that time is before 1970', { hlc: undefined, clientCreatedAt: '1969-12-31T23:59:59.000Z' }, undefined],
  ])('builds the clock %s', (_case, change, expected) => {
    const operation = built(buildDentalWireOperation(record(change), {}, context));
    expect(operation.hlc).toBe(expected);
    expect('hlc' in operation).toBe(expected !== undefined);
  });
});

describe('the push format', () => {
  it('refuses an idempotency key that differs from the operation id', () => {
    const operation = built(buildDentalWireOperation(record(), {}, context));
    const parsed = DentalPushOperationSchema.safeParse({ ...operation, idempotencyKey: PATIENT });
    expect(parsed.success).toBe(false);
    expect(parsed.error?.issues.map((issue) => issue.message)).toContain(IDEMPOTENCY_KEY_MISMATCH_MESSAGE);
  });
});

describe('building a commercial wire operation', () => {
  it('keeps the record id, branch and key, and puts the lease in the envelope', () => {
    const sale = { offlineRef: OPERATION, totalMinor: '1000' };
    const commercial = record({ kind: 'commercial.document.create', branchId: PLACEHOLDER_BRANCH_ID, hlc: undefined, entityType: undefined, entityId: undefined });
    expect(buildCommercialWireOperation(commercial, sale, context)).toEqual({
      operationId: OPERATION,
      tenantId: TENANT,
      branchId: PLACEHOLDER_BRANCH_ID,
      userId: USER,
      deviceId: REGISTERED_DEVICE,
      sequenceNumber: 7,
      kind: 'commercial.document.create',
      payloadVersion: 1,
      payload: sale,
      idempotencyKey: OPERATION,
      envelope: { ...LEASE, clientCreatedAt: CREATED_AT },
      clientCreatedAt: CREATED_AT,
    });
  });
});
