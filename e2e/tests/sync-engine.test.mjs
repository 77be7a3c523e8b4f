// The sync engine in the real host window: operations queued in the window's outbox reach the
// reference service through the fault proxy (connections reset, answers dropped after the service
// committed, 5xx), each exactly once; the sync status in the top bar ends idle with nothing waiting.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { screenshot, waitFor } from '../lib/host.mjs';
import { anotherClient, OUTBOX_ROWS_SCRIPT } from '../lib/syncClient.mjs';
import { useHostBehindFaultProxy } from '../lib/faultyNetwork.mjs';
import { byTestId, signInWithPassword } from '../lib/window.mjs';

const PLACEHOLDER_BRANCH = '00000000-0000-4000-8000-000000000001';
const OPERATIONS = 250;

/** Queues creates and updates (each update depends on its create) in the window's outbox, then says so. */
const QUEUE_SCRIPT = `
  const [count, placeholderBranch, done] = arguments;
  const open = indexedDB.open('orvane-local');
  open.onerror = () => done({ error: String(open.error) });
  open.onsuccess = () => {
    const db = open.result;
    const tx = db.transaction(['scopeMeta', 'pendingOperations'], 'readwrite');
    const metaStore = tx.objectStore('scopeMeta');
    const all = metaStore.getAll();
    all.onsuccess = () => {
      const meta = all.result[0];
      // The device id is made on first registration; queue as a device that has one.
      meta.deviceId = meta.deviceId || crypto.randomUUID();
      const records = [];
      let sequence = meta.nextSequenceNumber || 0;
      const now = Date.now();
      for (let i = 0; i < count; i += 1) {
        const id = crypto.randomUUID();
        const update = i % 3 === 2 && records.length > 0;
        const target = update ? records[records.length - 1] : null;
        sequence += 1;
        const at = new Date(now + i).toISOString();
        records.push({
          id, scopeKey: meta.scopeKey, kind: update ? 'dental.patient.update' : 'dental.patient.create',
          envelope: { policyLeaseId: '00000000-0000-4000-8000-000000000000', configVersion: 1, rulesetVersion: 1, clientCreatedAt: at },
          payload: update ? { partyId: target.entityId, body: { name: 'Renamed ' + i } } : { body: { id, name: 'Window patient ' + i, phone: '0599000' + String(i).padStart(3, '0') } },
          status: 'pending', clientCreatedAt: at, retryCount: 0, salvagedAt: null, deviceId: meta.deviceId,
          sequenceNumber: sequence, idempotencyKey: id, branchId: placeholderBranch, needsAttention: false, opVersion: 2,
          hlc: String(now + i).padStart(15, '0') + ':00000000:' + meta.deviceId + ':' + id,
          dependsOn: update ? [target.id] : [], entityType: 'patient', entityId: update ? target.entityId : id,
          lastError: null, attemptAt: null, serverOutcome: null,
        });
      }
      for (const record of records) tx.objectStore('pendingOperations').put(record);
      meta.nextSequenceNumber = sequence;
      metaStore.put(meta);
      tx.oncomplete = () => {
        db.close();
        window.dispatchEvent(new CustomEvent('n6:pending-enqueued', { detail: { scopeKey: meta.scopeKey } }));
        done({ records: records.map((r) => ({ id: r.id, kind: r.kind, payload: r.payload, dependsOn: r.dependsOn, sequenceNumber: r.sequenceNumber, hlc: r.hlc, clientCreatedAt: r.clientCreatedAt, envelope: r.envelope, entityId: r.entityId })), deviceId: meta.deviceId });
      };
    };
  };`;

describe('sync engine in the host window', () => {
  const seed = Number(process.env.N6_FAULT_SEED ?? 20261213);
  const suite = useHostBehindFaultProxy(
    { before, after },
    {
      proxyOptions: () => ({
        seed,
        weights: { pass: 30, 'drop-after-commit': 40, 'reset-before': 15, '5xx-after': 15 },
        faultRoutes: (path) => path.includes('/tenant/sync/v2/push'),
      }),
    },
  );

  it('delivers every queued operation once through a faulty network and ends idle', async () => {
    const { driver } = suite.host;
    const { service, proxy } = suite;
    console.log(`fault proxy seed ${seed}`);
    await signInWithPassword(driver, service.owner.email, service.owner.password);
    await waitFor(async () => (await driver.findElements(byTestId('sync-status'))).length > 0, { what: 'the sync status', timeoutMs: 30000 });

    const queued = await driver.executeAsyncScript(QUEUE_SCRIPT, OPERATIONS, PLACEHOLDER_BRANCH);
    assert.equal(queued.error, undefined, queued.error);
    // Faults first; then a clean network, on which the engine's own retries must drain what is left.
    await waitFor(() => (proxy.counts['drop-after-commit'] >= 2 && proxy.counts.pass >= 2) || null, {
      what: 'answers dropped after the service committed, and answers let through',
      timeoutMs: 30000,
    });
    proxy.setFaults(false);
    const left = await waitFor(
      async () => {
        const rows = await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT);
        assert.deepEqual(rows.filter((row) => row.held), [], 'nothing is held for attention');
        return rows.length === 0 ? rows : null;
      },
      { what: 'an empty outbox', timeoutMs: 60000, intervalMs: 250 },
    );
    assert.deepEqual(left, []);
    await waitFor(async () => (await driver.findElement(byTestId('sync-status')).getAttribute('data-sync-state')) === 'idle', {
      what: 'the sync status idle',
    });
    assert.equal((await driver.findElements(byTestId('sync-pending-count'))).length, 0);
    console.log(`faults met: ${JSON.stringify(proxy.counts)}`);
    console.log(`sync status: ${await screenshot(driver, 'sync-status-idle')}`);

    // The service recorded each operation under its key, as accepted: sent again, each is a duplicate.
    const other = await anotherClient(service);
    // A lease of the window's own device: the service honours a lease only from the device it was issued to.
    const { lease } = await other.call('POST', '/tenant/sync/lease', { tenantId: other.tenantId, body: { deviceId: queued.deviceId } });
    const operations = queued.records.map((record) => ({
      ...other.operation(record.kind, record.payload, record.id),
      deviceId: queued.deviceId,
      sequenceNumber: record.sequenceNumber,
      envelope: { ...record.envelope, policyLeaseId: lease.policyLeaseId },
      clientCreatedAt: record.clientCreatedAt,
      hlc: record.hlc,
      ...(record.dependsOn.length ? { dependsOn: record.dependsOn } : {}),
    }));
    const answer = await other.pushOperations(operations, queued.deviceId);
    const notDuplicates = answer.results.filter((result) => result.outcome !== 'duplicate' || (result.originalOutcome ?? 'accepted') !== 'accepted');
    assert.deepEqual(notDuplicates, []);
    assert.equal(answer.results.length, OPERATIONS);
  });
});
