// Push benchmark: 10,000 queued operations through the engine (batches of 100) against the same
// batches posted straight to the service's push endpoint, in one run on one service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { activateRawDek } from '../../keys/activeKey';
import { decryptOperationPayload } from '../../keys/storageHelpers';
import { createLocalDatabase } from '../../localDatabase';
import { ensureScopeMeta } from '../../scopeMeta';
import { buildLocalScopeKey } from '../../scopeKey';
import { isolatedIndexedDb } from '../../testDatabase';
import { createUuidV7 } from '../../uuidV7';
import { PLACEHOLDER_POLICY_LEASE_ID } from '../../fixedIds';
import { enqueuePendingOperation } from '../../pending/enqueuePendingOperation';
import { buildDentalWireOperation } from '../../pending/wireOperation';
import type { OutboxRecord } from '../outboxRecords';
import { createSyncEngine } from '../syncEngine';
import { nodeSyncTransport, signInNode, type NodeServiceClient } from './nodeServiceClient';
import { serviceBinaryPath, startClinicService, type RunningClinicService } from './nodeClinicService';

const binary = serviceBinaryPath();
const OPERATIONS = Number(process.env.N6_BENCH_OPERATIONS ?? 10_000);

describe.runIf(binary !== null)('push throughput', () => {
  let service: RunningClinicService;
  let client: NodeServiceClient;
  let userId: string;
  let branchId: string;

  beforeAll(async () => {
    service = await startClinicService(binary!);
    client = await signInNode(service.apiBase, service.owner.email, service.owner.password);
    userId = ((await client.call('GET', '/auth/session')) as { userId: string }).userId;
    const branches = (await client.call('GET', '/tenant/branches?limit=1')) as { items?: { id: string }[]; branches?: { id: string }[] };
    branchId = (branches.items ?? branches.branches ?? [])[0]!.id;
  });

  afterAll(async () => service?.stop());

  it(`pushes ${OPERATIONS} operations through the engine`, async () => {
    const scopeKey = buildLocalScopeKey(client.tenantId, userId);
    await activateRawDek(scopeKey, crypto.getRandomValues(new Uint8Array(32)));
    const db = createLocalDatabase('push-bench', { dexie: isolatedIndexedDb() });
    await db.open();
    await ensureScopeMeta(db, scopeKey);
    const deviceId = createUuidV7();
    await db.scopeMeta.update(scopeKey, { deviceId });
    const transport = nodeSyncTransport(client, async () => deviceId);
    await transport.ensureDevice();
    const lease = await transport.issueLease(deviceId);
    const envelope = () => ({ policyLeaseId: PLACEHOLDER_POLICY_LEASE_ID, configVersion: 1, rulesetVersion: 1, clientCreatedAt: new Date().toISOString() });
    const enqueueAll = async () => {
      const records = [];
      for (let index = 0; index < OPERATIONS; index += 1) {
        const id = createUuidV7();
        const payload = { body: { id, name: `Bench patient ${index}`, phone: '0599000000' } };
        records.push({ record: await enqueuePendingOperation(db, { scopeKey, kind: 'dental.patient.create', branchId, envelope: envelope(), entityType: 'patient', entityId: id, payload }), payload });
      }
      return records;
    };

    // Baseline: the same kind of batches posted straight to the endpoint.
    const direct = await enqueueAll();
    const context = { tenantId: client.tenantId, userId, deviceId, selectedBranchId: branchId, lease };
    const operations = direct.map(({ record, payload }) => {
      const built = buildDentalWireOperation(record, payload, context);
      if (!built.ok) throw new Error(built.code);
      return built.operation;
    });
    await db.pendingOperations.clear();
    const directCpu = process.cpuUsage();
    const directStart = performance.now();
    for (let start = 0; start < operations.length; start += 100) {
      await client.call('POST', '/tenant/sync/v2/push', { deviceId, operations: operations.slice(start, start + 100) });
    }
    const directMs = performance.now() - directStart;
    const directCpuMs = process.cpuUsage(directCpu).user / 1000;

    await enqueueAll();
    const engine = createSyncEngine({
      database: db,
      scopeKey,
      tenantId: client.tenantId,
      userId,
      transport,
      resolveBranchId: () => branchId,
      canSync: () => true,
      openPayload: (record: OutboxRecord) => decryptOperationPayload(scopeKey, record.payload, 'pendingOperations', record.id),
      lockManager: null,
    });
    const engineCpu = process.cpuUsage();
    const engineStart = performance.now();
    const result = await engine.run('manual');
    const engineMs = performance.now() - engineStart;
    const engineCpuMs = process.cpuUsage(engineCpu).user / 1000;
    engine.dispose();
    expect(result).toMatchObject({ status: 'completed', accepted: OPERATIONS });

    const directRate = (OPERATIONS / directMs) * 1000;
    const engineRate = (OPERATIONS / engineMs) * 1000;
    console.log(
      `push benchmark: ${OPERATIONS} operations; direct ${directRate.toFixed(0)} ops/s, engine ${engineRate.toFixed(0)} ops/s, ratio ${(engineRate / directRate).toFixed(2)}× (goal ≥ 0.8×); client CPU per 1000 operations: direct ${((directCpuMs / OPERATIONS) * 1000).toFixed(0)} ms, engine ${((engineCpuMs / OPERATIONS) * 1000).toFixed(0)} ms`,
    );
    db.close();
  });
});
