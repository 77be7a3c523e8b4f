// The dental replica in the real host window follows the clinic service: after the window has
// bootstrapped, a patient added by another client (a script on the service's API) reaches the
// window's replica within seconds through the realtime hint, without any refresh.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { useHostForSuite, waitFor } from '../lib/host.mjs';
import { startDemoService } from '../lib/service.mjs';
import { anotherClient, OUTBOX_ROWS_SCRIPT, REPLICA_SCRIPT } from '../lib/syncClient.mjs';
import { useHostBehindFaultProxy } from '../lib/faultyNetwork.mjs';
import { signInWithPassword } from '../lib/window.mjs';



async function signInInWindow(driver, service) {
  await signInWithPassword(driver, service.owner.email, service.owner.password);
  await waitFor(async () => (await driver.executeAsyncScript(REPLICA_SCRIPT)).bootstrapped || null, {
    what: 'the replica bootstrapped',
    timeoutMs: 30000,
    intervalMs: 250,
  });
}

describe('the dental replica in the host window', () => {
  let service;
  before(async () => {
    service = await startDemoService();
  });
  const suite = useHostForSuite({ before, after }, () => ({ extra: { N6_DESKTOP_API_ORIGIN: service.apiBase } }));
  after(async () => service?.stop());

  it('receives a patient added by another client through the realtime hint', async () => {
    const { driver } = suite.host;
    await signInInWindow(driver, service);

    const other = await anotherClient(service);
    const id = crypto.randomUUID();
    const answer = await other.push('dental.patient.create', { body: { id, partyId: id, name: 'مريضة من جهاز آخر', phone: '0599111222' } });
    assert.equal(answer.results[0].outcome, 'accepted', JSON.stringify(answer.results[0]));

    const started = Date.now();
    const replica = await waitFor(
      async () => {
        const state = await driver.executeAsyncScript(REPLICA_SCRIPT);
        return state.patients.includes(id) ? state : null;
      },
      { what: 'the new patient in the window’s replica', timeoutMs: 15000, intervalMs: 200 },
    );
    console.log(`the patient reached the window's replica in ${Date.now() - started} ms (state ${replica.state})`);
  });
});

const QUEUE_EDIT_SCRIPT = `
  const [partyId, name, done] = arguments;
  const open = indexedDB.open('orvane-local');
  open.onsuccess = () => {
    const db = open.result;
    const tx = db.transaction(['scopeMeta', 'pendingOperations'], 'readwrite');
    const metas = tx.objectStore('scopeMeta');
    const all = metas.getAll();
    all.onsuccess = () => {
      const meta = all.result[0];
      const id = crypto.randomUUID();
      const at = new Date().toISOString();
      meta.nextSequenceNumber = (meta.nextSequenceNumber || 0) + 1;
      meta.deviceId = meta.deviceId || crypto.randomUUID();
      metas.put(meta);
      tx.objectStore('pendingOperations').put({
        id, scopeKey: meta.scopeKey, kind: 'dental.patient.update',
        envelope: { policyLeaseId: '00000000-0000-4000-8000-000000000000', configVersion: 1, rulesetVersion: 1, clientCreatedAt: at },
        payload: { partyId, body: { name } }, status: 'pending', clientCreatedAt: at, retryCount: 0, salvagedAt: null,
        deviceId: meta.deviceId, sequenceNumber: meta.nextSequenceNumber, idempotencyKey: id,
        branchId: '00000000-0000-4000-8000-000000000001', needsAttention: false, opVersion: 2,
        hlc: String(Date.now()).padStart(15, '0') + ':00000000:' + meta.deviceId + ':' + id,
        dependsOn: [], entityType: 'patient', entityId: partyId, baseFields: ['name'], lastError: null, attemptAt: null, serverOutcome: null,
      });
      tx.oncomplete = () => {
        db.close();
        window.dispatchEvent(new CustomEvent('n6:pending-enqueued', { detail: { scopeKey: meta.scopeKey } }));
        done(id);
      };
    };
  };`;

describe('the dental replica after its cursor expired', () => {
  // Which sync routes the proxy refuses (with a 503) at the moment: none, every sync route, or pushes only.
  let refusing = 'none';
  const suite = useHostBehindFaultProxy(
    { before, after },
    {
      serviceArgs: ['--dental-cursor-retention-seconds', '1'],
      proxyOptions: () => ({
        seed: 1,
        weights: { '5xx-before': 1 },
        faultRoutes: (path) =>
          (refusing === 'sync' && path.includes('/tenant/sync/')) || (refusing === 'push' && path.includes('/tenant/sync/v2/push')),
      }),
    },
  );

  it('keeps a queued edit, pushes it first, then rebuilds with nothing lost', async () => {
    const { driver } = suite.host;
    const { service } = suite;
    await signInInWindow(driver, service);
    const other = await anotherClient(service);
    const first = crypto.randomUUID();
    await other.push('dental.patient.create', { body: { id: first, partyId: first, name: 'Amal', phone: '0599000001' } });
    await waitFor(async () => (await driver.executeAsyncScript(REPLICA_SCRIPT)).patients.includes(first) || null, { what: 'the first patient', intervalMs: 200 });

    // The window loses the service for sync; meanwhile it edits the patient and the other client works on.
    refusing = 'sync';
    const edit = await driver.executeAsyncScript(QUEUE_EDIT_SCRIPT, first, 'Amal (edited on the window)');
    const second = crypto.randomUUID();
    await other.push('dental.patient.create', { body: { id: second, partyId: second, name: 'Basel', phone: '0599000002' } });
    const { cursor } = await driver.executeAsyncScript(REPLICA_SCRIPT);
    await waitFor(async () => (await other.pull(cursor)).cursorExpired || null, { what: 'the window’s cursor to expire', intervalMs: 250 });

    // Pulls come back but pushes still fail: the rebuild waits, the replica and the edit stay.
    await driver.executeScript(`
      window.__n6FullRefreshes = 0;
      window.addEventListener('orvane:dental-sync-applied', (event) => { if (event.detail.fullRefresh) window.__n6FullRefreshes += 1; });`);
    refusing = 'push';
    await driver.executeScript("window.dispatchEvent(new Event('online'))");
    const deferred = await waitFor(
      async () => {
        const state = await driver.executeAsyncScript(REPLICA_SCRIPT);
        // The failed push is what the cycle reports; the rebuild itself waits for the queued edit.
        return /^DENTAL_(PENDING_PUSH_FAILED|REBOOTSTRAP_DEFERRED):/.test(state.error ?? '') ? state : null;
      },
      { what: 'the deferred rebuild', timeoutMs: 20000, intervalMs: 250 },
    );
    assert.equal(deferred.bootstrapped, true);
    assert.ok(deferred.patients.includes(first), 'the edited patient stays in the replica');
    assert.deepEqual((await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).map((row) => row.id), [edit]);
    assert.equal(await driver.executeScript('return window.__n6FullRefreshes'), 0, 'no rebuild while the edit waits');

    // The network is whole again: the edit goes first, then the replica is rebuilt.
    refusing = 'none';
    await driver.executeScript("window.dispatchEvent(new Event('online'))");
    const rebuilt = await waitFor(
      async () => {
        const state = await driver.executeAsyncScript(REPLICA_SCRIPT);
        const outbox = (await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).map((row) => row.id);
        const refreshed = await driver.executeScript('return window.__n6FullRefreshes');
        const settled = outbox.length === 0 && state.bootstrapped && state.state === 'READY' && state.error === null && refreshed > 0;
        return settled && state.patients.includes(second) ? state : null;
      },
      { what: 'the edit sent and the replica rebuilt (a full refresh)', timeoutMs: 30000, intervalMs: 250 },
    );
    assert.ok(rebuilt.patients.includes(first));
    const page = await other.call('POST', '/tenant/sync/dental/bootstrap', {
      tenantId: other.tenantId,
      body: { deviceId: (await other.call('POST', '/tenant/sync/device', { tenantId: other.tenantId, body: { label: 'Check', deviceId: crypto.randomUUID() } })).deviceId, entity: 'patient', cursor: null, limit: 100 },
    });
    assert.equal(page.rows.find((row) => row.partyId === first)?.name, 'Amal (edited on the window)');
  });
});
