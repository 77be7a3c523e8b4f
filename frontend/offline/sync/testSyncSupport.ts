/**
 * Test support: outbox records written straight into a database, and an
 * in-memory clinic service behind the sync transport with the push rules the
 * engine relies on (idempotency, dependencies, per-operation answers, leases).
 */
import { ApiError } from '../../foundation/api/apiError';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import type { OutboxRecord } from './outboxRecords';
import type { CommercialPushAnswer, DentalPushAnswer, DentalPushResult, PolicyLease } from './syncAnswers';
import type { SyncTransport } from './syncTransport';
import { createSyncEngine, type SyncEngineOptions } from './syncEngine';

export const TEST_TENANT = '11111111-1111-4111-8111-111111111111';
export const TEST_USER = '22222222-2222-4222-8222-222222222222';
export const TEST_DEVICE = '33333333-3333-4333-8333-333333333333';
export const TEST_BRANCH = '44444444-4444-4444-8444-444444444444';
export const TEST_SCOPE = `${TEST_TENANT}:${TEST_USER}` as LocalScopeKey;

let counter = 0;

export function testUuid(): string {
  counter += 1;
  return `00000000-0000-7000-8000-${counter.toString(16).padStart(12, '0')}`;
}

export interface TestRecordInput {
  id?: string;
  kind?: string;
  sequenceNumber: number;
  dependsOn?: string[];
  payload?: unknown;
  branchId?: string;
  needsAttention?: boolean;
  serverOutcome?: OutboxRecord['serverOutcome'];
  clientCreatedAt?: string;
}

export function testRecord(input: TestRecordInput): OutboxRecord {
  const id = input.id ?? testUuid();
  const kind = input.kind ?? 'dental.patient.create';
  const clientCreatedAt = input.clientCreatedAt ?? new Date(Date.UTC(2026, 11, 13, 9, 0, input.sequenceNumber)).toISOString();
  const dental = kind.startsWith('dental.');
  return {
    id,
    scopeKey: TEST_SCOPE,
    kind,
    envelope: { policyLeaseId: '00000000-0000-4000-8000-000000000000', configVersion: 1, rulesetVersion: 1, clientCreatedAt },
    payload: input.payload ?? (dental ? { body: { id, name: `Patient ${input.sequenceNumber}` } } : { offlineRef: id, lines: [] }),
    status: 'pending',
    clientCreatedAt,
    retryCount: 0,
    salvagedAt: null,
    deviceId: TEST_DEVICE,
    sequenceNumber: input.sequenceNumber,
    idempotencyKey: id,
    branchId: input.branchId ?? TEST_BRANCH,
    needsAttention: input.needsAttention ?? false,
    opVersion: 2,
    ...(dental
      ? {
          hlc: `${String(Date.parse(clientCreatedAt)).padStart(15, '0')}:00000000:${TEST_DEVICE}:${id}`,
          dependsOn: input.dependsOn ?? [],
          entityType: 'patient',
          entityId: id,
        }
      : {}),
    lastError: null,
    attemptAt: null,
    serverOutcome: input.serverOutcome ?? null,
  };
}

export async function putRecords(db: LocalDatabase, records: readonly OutboxRecord[]): Promise<void> {
  await db.pendingOperations.bulkPut([...records]);
}

type WireOperation = { operationId: string; dependsOn?: string[]; kind: string; envelope?: { policyLeaseId?: string } };

export interface FakeSyncService extends SyncTransport {
  /** What the service recorded by operation id (idempotency). */
  recorded: Map<string, 'accepted' | 'conflicted' | 'rejected'>;
  dentalRequests: WireOperation[][];
  commercialRequests: WireOperation[][];
  leases: number;
  /** Answers an operation before the default rules; undefined falls through. */
  answer?: (operation: WireOperation) => Partial<DentalPushResult> | undefined;
  /** Fails the next dental push with this error. */
  failNextDentalPush?: unknown;
  leaseExpiresInMs: number;
  /** The leases a push may carry (each issued one, until revoked); a push naming another is refused with LEASE_INVALID. */
  honouredLeases: Set<string>;
  /** Whether a newly issued lease is honoured (false: the service refuses every lease). */
  honourNewLeases: boolean;
  serverTime: string;
}

function refuseUnknownLeases(service: FakeSyncService, operations: readonly WireOperation[], route: string): void {
  if (operations.some((operation) => !service.honouredLeases.has(operation.envelope?.policyLeaseId ?? ''))) {
    throw new ApiError({ status: 403, body: { code: 'LEASE_INVALID' }, route, method: 'POST', durationMs: 1 });
  }
}

export function apiError(status: number, code?: string): ApiError {
  return new ApiError({ status, body: code ? { code } : undefined, route: '/tenant/sync/v2/push', method: 'POST', durationMs: 1 });
}

export function fakeSyncService(now: () => Date = () => new Date()): FakeSyncService {
  const service: FakeSyncService = {
    recorded: new Map(),
    dentalRequests: [],
    commercialRequests: [],
    leases: 0,
    leaseExpiresInMs: 7 * 86_400_000,
    honouredLeases: new Set(),
    honourNewLeases: true,
    serverTime: '2026-12-13T09:00:00.000Z',
    async ensureDevice() {
      return TEST_DEVICE;
    },
    async issueLease(deviceId): Promise<PolicyLease> {
      service.leases += 1;
      const policyLeaseId = testUuid();
      if (service.honourNewLeases) service.honouredLeases.add(policyLeaseId);
      return {
        policyLeaseId,
        tenantId: TEST_TENANT,
        deviceId,
        configVersion: 1,
        rulesetVersion: 1,
        issuedAt: now().toISOString(),
        expiresAt: new Date(now().getTime() + service.leaseExpiresInMs).toISOString(),
        revokedAt: null,
      };
    },
    async pushDental(request): Promise<DentalPushAnswer> {
      const operations = request.operations as WireOperation[];
      service.dentalRequests.push(operations);
      refuseUnknownLeases(service, operations, '/tenant/sync/v2/push');
      if (service.failNextDentalPush !== undefined) {
        const error = service.failNextDentalPush;
        service.failNextDentalPush = undefined;
        throw error;
      }
      const results: DentalPushResult[] = [];
      for (const operation of operations) {
        const base = { operationId: operation.operationId, code: null, reason: null, entityId: null, duplicateOfOperationId: null, originalOutcome: null, conflictState: null, conflictId: null };
        const scripted = service.answer?.(operation);
        if (scripted) {
          const result = { ...base, outcome: 'accepted' as const, ...scripted };
          if (result.outcome !== 'deferred' && result.outcome !== 'duplicate') service.recorded.set(operation.operationId, result.outcome);
          results.push(result);
          continue;
        }
        const previous = service.recorded.get(operation.operationId);
        if (previous) {
          results.push({ ...base, outcome: 'duplicate', duplicateOfOperationId: operation.operationId, originalOutcome: previous });
          continue;
        }
        const dependencies = (operation.dependsOn ?? []).map((id) => service.recorded.get(id));
        if (dependencies.some((state) => state === 'rejected' || state === 'conflicted')) {
          service.recorded.set(operation.operationId, 'rejected');
          results.push({ ...base, outcome: 'rejected', code: 'DEPENDENCY_REJECTED' });
        } else if (dependencies.some((state) => state === undefined)) {
          results.push({ ...base, outcome: 'deferred', code: 'DEPENDENCY_PENDING' });
        } else {
          service.recorded.set(operation.operationId, 'accepted');
          results.push({ ...base, outcome: 'accepted' });
        }
      }
      const count = (outcome: string) => results.filter((result) => result.outcome === outcome).length;
      return {
        protocol: 2,
        results,
        serverTime: service.serverTime,
        acceptedCount: count('accepted'),
        duplicateCount: count('duplicate'),
        conflictedCount: count('conflicted'),
        rejectedCount: count('rejected'),
        deferredCount: count('deferred'),
      };
    },
    async pushCommercial(request): Promise<CommercialPushAnswer> {
      const operations = request.operations as WireOperation[];
      service.commercialRequests.push(operations);
      refuseUnknownLeases(service, operations, '/tenant/sync/push');
      const results = operations.map((operation) => ({ operationId: operation.operationId, outcome: 'accepted' as const, reason: null, entityId: null, duplicateOfOperationId: null, conflictState: null, conflictId: null }));
      return { results, acceptedCount: results.length, duplicateCount: 0, rejectedCount: 0, conflictedCount: 0 };
    },
  };
  return service;
}

/** A lock manager shared by test "windows": at most one holder per name, if-available only. */
export function testLockManager() {
  const held = new Set<string>();
  return {
    held,
    async request<T>(name: string, _options: { ifAvailable: true }, callback: (lock: unknown) => Promise<T>): Promise<T> {
      if (held.has(name)) return callback(null);
      held.add(name);
      try {
        return await callback({ name });
      } finally {
        held.delete(name);
      }
    },
  };
}

/** An engine over `db` and a fake service for the test scope: no lock, random 0, overrides as given. */
export function testEngine(db: LocalDatabase, transport: SyncTransport, overrides: Partial<SyncEngineOptions> = {}) {
  return createSyncEngine({
    database: db,
    scopeKey: TEST_SCOPE,
    tenantId: TEST_TENANT,
    userId: TEST_USER,
    transport,
    resolveBranchId: () => null,
    canSync: () => true,
    openPayload: async (record) => record.payload,
    lockManager: null,
    random: () => 0,
    ...overrides,
  });
}
