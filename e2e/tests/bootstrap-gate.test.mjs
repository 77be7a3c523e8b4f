// The desktop bootstrap gate in the real host window: after sign-in the clinic shell waits for the
// replica's first bootstrap. The fault proxy in front of the reference service answers the replica's
// bootstrap pages with 503: the gate shows its error with Retry and no shell. Once the service
// answers again, Retry bootstraps the replica and the shell appears, with the replica already
// marked bootstrapped at the moment the shell first appears.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { screenshot, waitFor } from '../lib/host.mjs';
import { useHostBehindFaultProxy } from '../lib/faultyNetwork.mjs';
import { REPLICA_SCRIPT } from '../lib/syncClient.mjs';
import { byTestId, click, signInWithPassword, waitForView } from '../lib/window.mjs';

const BOOTSTRAP_PATH = '/tenant/sync/dental/bootstrap';

/**
 * Watches the page for the shell's first appearance; at that moment it reads whether the local
 * database holds a bootstrapped replica. (A read begun then sees every write committed before it.)
 */
const WATCH_FIRST_SHELL_SCRIPT = `
  window.__n6FirstShell = null;
  const bootstrapped = () => new Promise((resolve) => {
    const open = indexedDB.open('orvane-local');
    open.onerror = () => resolve(null);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('scopeMeta')) { db.close(); return resolve(false); }
      const tx = db.transaction('scopeMeta');
      const all = tx.objectStore('scopeMeta').getAll();
      tx.oncomplete = () => { db.close(); resolve(all.result.some((meta) => meta.dentalBootstrapComplete === true)); };
    };
  });
  const observer = new MutationObserver(() => {
    if (window.__n6FirstShell || !document.querySelector('[data-testid="app-shell"]')) return;
    observer.disconnect();
    const seen = { bootstrapped: 'reading' };
    window.__n6FirstShell = seen;
    bootstrapped().then((value) => { seen.bootstrapped = value; });
  });
  observer.observe(document.body, { childList: true, subtree: true });
  return true;`;

describe('desktop bootstrap gate in the host window', () => {
  let failing = true;
  const suite = useHostBehindFaultProxy(
    { before, after },
    {
      proxyOptions: () => ({
        seed: 1,
        weights: { '5xx-before': 1 },
        faultRoutes: (path) => failing && path.includes(BOOTSTRAP_PATH),
      }),
    },
  );

  it('keeps the shell closed while the first bootstrap fails, shows Retry, and opens after the bootstrap', async () => {
    const { driver } = suite.host;
    const { service, proxy } = suite;
    await waitForView(driver, 'login-view', 30000);
    assert.equal(await driver.executeScript(WATCH_FIRST_SHELL_SCRIPT), true);
    await signInWithPassword(driver, service.owner.email, service.owner.password);

    await waitForView(driver, 'desktop-bootstrap-error', 30000);
    assert.ok(proxy.counts['5xx-before'] > 0, 'the service refused the bootstrap');
    assert.equal((await driver.findElements(byTestId('app-shell'))).length, 0, 'no shell while the bootstrap fails');
    assert.equal(await driver.executeScript('return window.__n6FirstShell'), null, 'the shell never appeared');
    const failed = await driver.executeAsyncScript(REPLICA_SCRIPT);
    assert.equal(failed.bootstrapped, false);
    console.log(`bootstrap failed: ${await screenshot(driver, 'bootstrap-gate-failed')}`);

    failing = false;
    await click(driver, 'desktop-bootstrap-retry');
    await waitForView(driver, 'app-shell', 30000);
    const first = await waitFor(
      async () => {
        const seen = await driver.executeScript('return window.__n6FirstShell');
        return seen && seen.bootstrapped !== 'reading' ? seen : null;
      },
      { what: 'the replica state read when the shell first appeared' },
    );
    assert.deepEqual(first, { bootstrapped: true }, 'the replica was bootstrapped when the shell first appeared');
    assert.equal((await driver.executeAsyncScript(REPLICA_SCRIPT)).bootstrapped, true);
    assert.equal((await driver.findElements(byTestId('desktop-bootstrap-error'))).length, 0);
  });
});
