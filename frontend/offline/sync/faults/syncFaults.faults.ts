import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFaultProxy, type FaultProxy } from '../../../../tools/fault-proxy/faultProxy.mjs';
import { signInNode, type NodeServiceClient } from './nodeServiceClient';
import { serviceBinaryPath, startClinicService, type RunningClinicService } from './nodeClinicService';
import { runSyncFaults } from './syncFaultRun';

const binary = serviceBinaryPath();
const cycles = Number(process.env.N6_FAULT_CYCLES ?? 1000);
const seed = Number(process.env.N6_FAULT_SEED ?? Math.floor(Math.random() * 2 ** 31));

describe.runIf(binary !== null)('sync under injected faults', () => {
  let service: RunningClinicService;
  let proxy: FaultProxy;
  let client: NodeServiceClient;
  let userId: string;
  let branchId: string;

  beforeAll(async () => {
    service = await startClinicService(binary!);
    const target = new URL(service.apiBase).origin;
    proxy = await startFaultProxy({ target, seed, faultRoutes: (path) => path.includes('/tenant/sync/') });
    client = await signInNode(service.apiBase, service.owner.email, service.owner.password);
    userId = ((await client.call('GET', '/auth/session')) as { userId: string }).userId;
    const branches = (await client.call('GET', '/tenant/branches?limit=1')) as { items?: { id: string }[]; branches?: { id: string }[] };
    branchId = (branches.items ?? branches.branches ?? [])[0]!.id;
  });

  afterAll(async () => {
    await proxy?.close();
    await service?.stop();
  });

  it(`keeps every operation exactly once through ${cycles} faulty cycles`, async () => {
    console.log(`sync fault run: ${cycles} cycles, seed ${seed} (N6_FAULT_SEED=${seed} reproduces it)`);
    const report = await runSyncFaults({
      cycles,
      seed,
      client,
      userId,
      branchId,
      faultyApiBase: `${proxy.origin}/api`,
      setFaults: (enabled) => proxy.setFaults(enabled),
    });
    console.log(`sync fault run passed: ${JSON.stringify({ ...report, faults: proxy.counts })}`);
    expect(report.enqueued).toBeGreaterThan(cycles / 2);
    expect(proxy.counts['drop-after-commit']).toBeGreaterThan(0);
  });
});
