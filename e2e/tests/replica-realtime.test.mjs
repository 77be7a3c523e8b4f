// The dental replica in the real host window follows the clinic service: after the window has
// bootstrapped, a patient added by another client (a script on the service's API) reaches the
// window's replica within seconds through the realtime hint, without any refresh.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launchHost, makeProfile, startDisplay, waitFor } from '../lib/host.mjs';
import { signInOverHttp, startDemoService } from '../lib/service.mjs';

const byTestId = (id) => By.css(`[data-testid="${id}"]`);

/** The replica's state and its patient row ids, read in the page. */
const REPLICA_SCRIPT = `
  const done = arguments[arguments.length - 1];
  const open = indexedDB.open('orvane-local');
  // Before the program made its database this must not make one.
  open.onupgradeneeded = () => open.transaction.abort();
  open.onerror = () => done({ bootstrapped: false, patients: [] });
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('scopeMeta')) {
      db.close();
      return done({ bootstrapped: false, patients: [] });
    }
    const tx = db.transaction(['scopeMeta', 'dentalPatients']);
    const metas = tx.objectStore('scopeMeta').getAll();
    const patients = tx.objectStore('dentalPatients').getAll();
    tx.oncomplete = () => {
      const meta = metas.result[0] || {};
      done({ bootstrapped: meta.dentalBootstrapComplete === true, state: meta.dentalSyncState, patients: patients.result.map((row) => row.entityId) });
      db.close();
    };
  };`;

describe('the dental replica in the host window', () => {
  let display;
  let service;
  let profile;
  let host;

  before(async () => {
    display = await startDisplay();
    service = await startDemoService();
    profile = makeProfile();
    host = await launchHost({ display: display.display, profile, extra: { N6_DESKTOP_API_ORIGIN: service.apiBase } });
  });

  after(async () => {
    await host?.quit();
    await service?.stop();
    await display?.stop();
    profile?.remove();
  });

  it('receives a patient added by another client through the realtime hint', async () => {
    const { driver } = host;
    await waitFor(async () => (await driver.findElements(byTestId('login-email'))).length > 0, { what: 'sign-in view', timeoutMs: 20000 });
    await driver.findElement(byTestId('login-email')).sendKeys(service.owner.email);
    await driver.findElement(byTestId('login-password')).sendKeys(service.owner.password, Key.ENTER);
    await waitFor(async () => (await driver.executeAsyncScript(REPLICA_SCRIPT)).bootstrapped || null, {
      what: 'the replica bootstrapped',
      timeoutMs: 30000,
      intervalMs: 250,
    });

    const call = await signInOverHttp(service, service.owner.email, service.owner.password);
    const { memberships } = await call('GET', '/auth/memberships');
    const tenantId = (memberships.find((m) => m.tenantDisplayName.includes('Dental')) ?? memberships[0]).tenantId;
    const { userId } = await call('GET', '/auth/session');
    const { branches } = await call('GET', '/tenant/branches?limit=1', { tenantId });
    const { deviceId } = await call('POST', '/tenant/sync/device', { tenantId, body: { label: 'Another client', deviceId: crypto.randomUUID() } });
    const { lease } = await call('POST', '/tenant/sync/lease', { tenantId, body: { deviceId } });
    const id = crypto.randomUUID();
    const at = new Date().toISOString();
    const answer = await call('POST', '/tenant/sync/v2/push', {
      tenantId,
      body: {
        deviceId,
        operations: [
          {
            operationId: id, tenantId, branchId: branches[0].id, userId, deviceId, sequenceNumber: 1,
            kind: 'dental.patient.create', payloadVersion: 1,
            payload: { body: { id, partyId: id, name: 'مريضة من جهاز آخر', phone: '0599111222' } },
            idempotencyKey: id, envelope: { policyLeaseId: lease.policyLeaseId, configVersion: 1, rulesetVersion: 1, clientCreatedAt: at }, clientCreatedAt: at,
          },
        ],
      },
    });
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
