/**
 * A randomized run of sync cycles against the real clinic service through
 * the fault proxy: operations are enqueued (creates, updates that depend on
 * creates, deletes), the client restarts now and then, and every cycle meets
 * injected faults. After each cycle and at the end the run checks what the
 * engine promises; everything random comes from one seed.
 */
import { seededRandom } from '../../../../tools/fault-proxy/faultProxy.mjs';
import { activateRawDek } from '../../keys/activeKey';
import { decryptOperationPayload } from '../../keys/storageHelpers';
import { createLocalDatabase, type LocalDatabase } from '../../localDatabase';
import { ensureScopeMeta } from '../../scopeMeta';
import { buildLocalScopeKey } from '../../scopeKey';
import { isolatedIndexedDb } from '../../testDatabase';
import { createUuidV7 } from '../../uuidV7';
import { PLACEHOLDER_POLICY_LEASE_ID } from '../../fixedIds';
import { enqueuePendingOperation } from '../../pending/enqueuePendingOperation';
import { pendingCreateDependencies } from '../../pending/pendingDependencies';
import type { DentalSyncOperationKind } from '../../pending/operationKinds';
import type { PendingOperationRecord } from '../../pending/pendingOperationRecord';
import { buildDentalWireOperation } from '../../pending/wireOperation';
import type { OutboxRecord } from '../outboxRecords';
import { createSyncEngine, type SyncEngine } from '../syncEngine';
import type { DentalPushResult } from '../syncAnswers';
import { nodeSyncTransport, type NodeServiceClient } from './nodeServiceClient';

export interface FaultRunOptions {
  cycles: number;
  seed: number;
  client: NodeServiceClient;
  userId: string;
  branchId: string;
  /** The API base clients reach the service through (the proxy). */
  faultyApiBase: string;
  setFaults(enabled: boolean): void;
}

export interface FaultRunReport {
  cycles: number;
  seed: number;
  enqueued: number;
  restarts: number;
  outcomes: Record<string, number>;
}

interface Entity {
  id: string;
  alive: boolean;
}

export class FaultRunViolation extends Error {
  constructor(message: string, readonly seed: number, readonly cycle: number) {
    super(`${message} (seed ${seed}, cycle ${cycle})`);
  }
}

export async function runSyncFaults(options: FaultRunOptions): Promise<FaultRunReport> {
  const random = seededRandom(options.seed);
  const scopeKey = buildLocalScopeKey(options.client.tenantId, options.userId);
  const dexie = isolatedIndexedDb();
  const dek = new Uint8Array(32);
  dek.set([...Array(32)].map(() => Math.floor(random() * 256)));
  await activateRawDek(scopeKey, dek);

  let db: LocalDatabase = createLocalDatabase('fault-run', { dexie });
  await db.open();
  await ensureScopeMeta(db, scopeKey);
  const meta = await db.scopeMeta.get(scopeKey);
  const deviceId = (meta?.deviceId as string | undefined) ?? createUuidV7();
  await db.scopeMeta.update(scopeKey, { deviceId });

  const enqueued: PendingOperationRecord[] = [];
  const plainPayloads = new Map<string, unknown>();
  const entities: Entity[] = [];
  const delivered = new Map<string, DentalPushResult['outcome'] | 'duplicate-accepted'>();
  const outcomes: Record<string, number> = {};
  let restarts = 0;
  let cycle = 0;
  const fail = (message: string) => {
    throw new FaultRunViolation(message, options.seed, cycle);
  };

  function makeEngine(): SyncEngine {
    const transport = nodeSyncTransport(options.client, async () => deviceId, options.faultyApiBase);
    const push = transport.pushDental.bind(transport);
    transport.pushDental = async (request) => {
      const answer = await push(request);
      for (const result of answer.results) {
        const accepted = result.outcome === 'accepted' || (result.outcome === 'duplicate' && (result.originalOutcome ?? 'accepted') === 'accepted');
        if (accepted) delivered.set(result.operationId, 'duplicate-accepted');
        outcomes[result.outcome] = (outcomes[result.outcome] ?? 0) + 1;
      }
      return answer;
    };
    return createSyncEngine({
      database: db,
      scopeKey,
      tenantId: options.client.tenantId,
      userId: options.userId,
      transport,
      resolveBranchId: () => options.branchId,
      canSync: () => true,
      openPayload: (record: OutboxRecord) => decryptOperationPayload(scopeKey, record.payload, 'pendingOperations', record.id),
      lockManager: null,
      random,
    });
  }

  async function enqueue(kind: DentalSyncOperationKind, entityId: string, payload: unknown, dependsOnCreate: boolean) {
    const dependsOn = dependsOnCreate ? await pendingCreateDependencies({ database: db, scopeKey }, [entityId]) : [];
    const record = await enqueuePendingOperation(db, {
      scopeKey,
      kind,
      branchId: options.branchId,
      envelope: { policyLeaseId: PLACEHOLDER_POLICY_LEASE_ID, configVersion: 1, rulesetVersion: 1, clientCreatedAt: new Date().toISOString() },
      entityType: 'patient',
      entityId,
      payload,
      dependsOn,
    });
    const previous = enqueued.at(-1);
    if (previous && !(record.sequenceNumber > previous.sequenceNumber)) fail(`sequence number ${record.sequenceNumber} after ${previous.sequenceNumber}`);
    if (previous && !((record.hlc ?? '') > (previous.hlc ?? ''))) fail(`clock ${record.hlc} after ${previous.hlc}`);
    enqueued.push(record);
    plainPayloads.set(record.id, payload);
  }

  async function enqueueSome() {
    if (random() < 0.6) {
      const id = createUuidV7();
      entities.push({ id, alive: true });
      await enqueue('dental.patient.create', id, { body: { id, name: `Patient ${enqueued.length}`, phone: '0599000000' } }, false);
    }
    const alive = entities.filter((entity) => entity.alive);
    if (alive.length > 0 && random() < 0.5) {
      const target = alive[Math.floor(random() * alive.length)]!;
      await enqueue('dental.patient.update', target.id, { partyId: target.id, body: { name: `Renamed ${enqueued.length}` } }, true);
    }
    if (alive.length > 3 && random() < 0.1) {
      const target = alive[Math.floor(random() * alive.length)]!;
      target.alive = false;
      await enqueue('dental.patient.delete', target.id, { partyId: target.id }, true);
    }
  }

  async function outboxIds(): Promise<Set<string>> {
    return new Set((await db.pendingOperations.toArray()).map((row) => row.id));
  }

  let engine = makeEngine();
  options.setFaults(true);
  for (cycle = 1; cycle <= options.cycles; cycle += 1) {
    await enqueueSome();
    if (random() < 0.15) {
      engine.dispose();
      db.close();
      db = createLocalDatabase('fault-run', { dexie });
      await db.open();
      engine = makeEngine();
      restarts += 1;
    }
    const before = await outboxIds();
    await engine.run('manual');
    const after = await outboxIds();
    for (const id of before) {
      if (!after.has(id) && !delivered.has(id)) fail(`operation ${id} left the outbox without an acceptance`);
    }
    const held = (await db.pendingOperations.toArray()).filter((row) => (row as OutboxRecord).needsAttention === true);
    if (held.length > 0) fail(`operations held for attention: ${JSON.stringify(held.map((row) => (row as OutboxRecord).lastError))}`);
  }

  options.setFaults(false);
  engine.dispose();
  engine = makeEngine();
  const clean = await engine.run('manual');
  engine.dispose();
  const left = await db.pendingOperations.count();
  if (clean.status !== 'completed' || left > 0) fail(`one clean cycle left ${left} operations (${clean.status})`);

  // Every operation is recorded by the service under its key, once, as accepted.
  const wire = { tenantId: options.client.tenantId, userId: options.userId, deviceId, selectedBranchId: options.branchId };
  const lease = (await nodeSyncTransport(options.client, async () => deviceId).issueLease(deviceId)) as { policyLeaseId: string; configVersion: number; rulesetVersion: number };
  for (let start = 0; start < enqueued.length; start += 100) {
    const operations = enqueued.slice(start, start + 100).map((record) => {
      const built = buildDentalWireOperation(record, plainPayloads.get(record.id), { ...wire, lease });
      if (!built.ok) return fail(`operation ${record.id} cannot be built again: ${built.code}`);
      return built.operation;
    });
    const answer = (await options.client.call('POST', '/tenant/sync/v2/push', { deviceId, operations })) as { results: DentalPushResult[] };
    for (const result of answer.results) {
      if (result.outcome !== 'duplicate' || (result.originalOutcome ?? 'accepted') !== 'accepted') {
        fail(`operation ${result.operationId} is ${result.outcome}/${result.originalOutcome ?? ''} at the service instead of recorded as accepted`);
      }
    }
  }
  db.close();
  return { cycles: options.cycles, seed: options.seed, enqueued: enqueued.length, restarts, outcomes };
}
