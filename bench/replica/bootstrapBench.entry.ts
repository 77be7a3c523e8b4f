/**
 * Runs in the real host window (injected by run.mjs): signs in, bootstraps the dental replica from
 * the reference service through the replica cycle (sealed rows, two workers, pages of 100), then
 * puts the same service rows in the clear into a bare IndexedDB store, and reports both timings.
 */
import { jsonRequest } from '../../frontend/foundation/api/apiClient';
import { activateRawDek, clearActiveCryptoKey } from '../../frontend/offline/keys/activeKey';
import { createRandomDek } from '../../frontend/offline/keys/dataKey';
import { createLocalDatabase } from '../../frontend/offline/localDatabase';
import { createReplicaApi } from '../../frontend/offline/replica/replicaApi';
import { createReplicaCycle } from '../../frontend/offline/replica/replicaCycle';
import { getDentalSyncMeta } from '../../frontend/offline/replica/replicaStore';
import { ensureScopeMeta } from '../../frontend/offline/scopeMeta';
import { buildLocalScopeKey } from '../../frontend/offline/scopeKey';
import { rawBulkPut } from '../shared/rawBulkPut';

interface Credentials {
  email: string;
  password: string;
  tenantId: string;
  userId: string;
}

async function run(credentials: Credentials): Promise<{ rows: number; bootstrapMs: number; rawMs: number; state: string }> {
  await jsonRequest('/auth/login', { method: 'POST', body: JSON.stringify({ email: credentials.email, password: credentials.password }) });
  const scopeKey = buildLocalScopeKey(credentials.tenantId, credentials.userId);
  const name = `n6-bench-replica-${Date.now()}`;
  const db = createLocalDatabase(name);
  await db.open();
  await ensureScopeMeta(db, scopeKey);
  await activateRawDek(scopeKey, (await createRandomDek()).raw);
  const api = createReplicaApi(credentials.tenantId);
  const received: { key: string }[] = [];
  const counting = {
    ...api,
    async bootstrap(request: Parameters<typeof api.bootstrap>[0]) {
      const page = await api.bootstrap(request);
      for (const row of page.rows) received.push({ key: `${request.entity}:${String(row.id ?? row.partyId)}`, ...row });
      return page;
    },
  };
  const deviceId = crypto.randomUUID();
  const cycle = createReplicaCycle({
    database: db,
    scopeKey,
    tenantId: credentials.tenantId,
    api: counting,
    ensureDevice: async () =>
      ((await jsonRequest('/tenant/sync/device', { method: 'POST', tenantId: credentials.tenantId, body: JSON.stringify({ label: 'Bench', deviceId }) })) as { deviceId: string }).deviceId,
    engine: () => null,
    canRun: () => true,
    online: () => true,
    syncAllowed: () => true,
  });
  const started = performance.now();
  await cycle.run();
  const bootstrapMs = performance.now() - started;
  const meta = await getDentalSyncMeta(db, scopeKey);
  clearActiveCryptoKey();
  db.close();
  await indexedDB.deleteDatabase(name);
  const rawMs = await rawBulkPut(received, `${name}-raw`, 100);
  return { rows: received.length, bootstrapMs, rawMs, state: `${meta.dentalSyncState}/${meta.dentalLastError ?? ''}` };
}

(window as unknown as { __n6BootstrapBench: typeof run }).__n6BootstrapBench = run;
