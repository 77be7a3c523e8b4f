// Sign-in, workspace and shell in the real host against the reference service with its demo clinic.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { launchHost, makeProfile, screenshot, startDisplay, waitFor } from '../lib/host.mjs';
import { signInOverHttp, startDemoService } from '../lib/service.mjs';
import { byTestId, visible, waitForView, signInWithPassword, navigationRoutes } from '../lib/window.mjs';



async function setLocale(driver, locale) {
  await driver.executeScript(`localStorage.setItem('n6.locale', arguments[0]); location.reload();`, locale);
  await waitFor(async () => (await driver.executeScript('return document.documentElement.lang')) === locale, {
    what: `locale ${locale}`,
  });
}


async function codeBoxes(driver) {
  const values = [];
  for (let i = 0; i < 8; i += 1) {
    values.push(await driver.findElement(byTestId(`login-activation-digit-${i}`)).getAttribute('value'));
  }
  return values.join('');
}

/** The local database's version and each scope's sealed data key, read in the page. */
async function localKeys(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const request = indexedDB.open('orvane-local');
    request.onerror = () => done({ error: String(request.error) });
    request.onsuccess = () => {
      const db = request.result;
      const rows = db.transaction('scopeMeta').objectStore('scopeMeta').getAll();
      rows.onsuccess = () => {
        done({
          version: db.version,
          scopes: rows.result.map((m) => ({ scopeKey: m.scopeKey, sealed: m.keyEnvelopeV1, migration: m.keyMigration })),
        });
        db.close();
      };
    };`);
}


describe('sign-in and shell', () => {
  let display;
  let service;
  let profile;
  let host;

  const launch = async () => {
    host = await launchHost({ display: display.display, profile, extra: { N6_DESKTOP_API_ORIGIN: service.apiBase } });
    return host.driver;
  };

  before(async () => {
    display = await startDisplay();
    service = await startDemoService();
    assert.ok(service.owner && service.employeeCode, `demo credentials printed:\n${service.process.output}`);
    profile = makeProfile();
    await launch();
  });

  after(async () => {
    await host?.quit();
    await service?.stop();
    await display?.stop();
    profile?.remove();
  });

  it('shows the Arabic sign-in view, and the English one', async () => {
    const { driver } = host;
    await waitForView(driver, 'login-view');
    assert.equal(await driver.executeScript('return document.documentElement.dir'), 'rtl');
    console.log(`sign-in (ar): ${await screenshot(driver, 'sign-in-ar')}`);
    await setLocale(driver, 'en');
    await waitForView(driver, 'login-view');
    assert.equal(await driver.executeScript('return document.documentElement.dir'), 'ltr');
    console.log(`sign-in (en): ${await screenshot(driver, 'sign-in-en')}`);
  });

  it('refuses a wrong password with "Invalid email or password"', async () => {
    const { driver } = host;
    await signInWithPassword(driver, service.owner.email, 'wrong-password-123');
    await waitForView(driver, 'login-error');
    const error = await driver.findElement(byTestId('login-error'));
    assert.equal(await error.getText(), 'Invalid email or password');
    assert.equal(await error.getAttribute('role'), 'alert');
  });

  it('signs the owner in by e-mail and password to the shell with the owner navigation', async () => {
    const { driver } = host;
    await setLocale(driver, 'ar');
    // Records what the desktop bootstrap gate shows on its way to the shell.
    await driver.executeScript(`
      window.__n6GateSeen = [];
      new MutationObserver(() => {
        const progress = document.querySelector('[data-testid="desktop-bootstrap-progress"]');
        if (progress && !window.__n6GateSeen.includes(progress.textContent)) window.__n6GateSeen.push(progress.textContent);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await signInWithPassword(driver, service.owner.email, service.owner.password);
    await waitForView(driver, 'app-shell');
    const gate = await driver.executeScript('return window.__n6GateSeen');
    assert.ok(gate.some((text) => text.includes('جارٍ تجهيز بيانات العيادة')), `the gate showed its progress: ${JSON.stringify(gate)}`);
    assert.equal(await visible(driver, 'desktop-bootstrap-progress'), false);
    const routes = await waitFor(async () => {
      const r = await navigationRoutes(driver);
      return r.length > 0 ? r : null;
    }, { what: 'navigation items' });
    for (const route of ['patients', 'appointments', 'settings']) {
      assert.ok(routes.some((r) => r.includes(route)), `navigation has ${route}: ${routes}`);
    }
    console.log(`shell (ar): ${await screenshot(driver, 'shell-ar')}`);

    // The owner's own language preference turns the shell to English, left to right.
    const call = await signInOverHttp(service, service.owner.email, service.owner.password);
    const { memberships } = await call('GET', '/auth/memberships');
    const dental = memberships.find((m) => m.tenantDisplayName.includes('Dental')) ?? memberships[0];
    await call('PUT', '/tenant/preferences', {
      tenantId: dental.tenantId,
      body: { overrides: { 'locale.code': 'en', 'locale.direction': 'ltr' } },
    });
    await driver.executeScript('location.reload()');
    await waitForView(driver, 'app-shell');
    await waitFor(async () => (await driver.executeScript('return document.documentElement.dir')) === 'ltr', {
      what: 'the English shell',
    });
    console.log(`shell (en): ${await screenshot(driver, 'shell-en')}`);
  });

  it('keeps the user signed in across a restart of the program, with the same clinic data key', async () => {
    // Once the shell is up, the bootstrap gate has sealed the scope's data key in the local database.
    const before = await waitFor(async () => {
      const found = await localKeys(host.driver);
      return found.scopes?.some((scope) => scope.sealed) ? found : null;
    }, { what: 'a sealed data key in the local database' });
    assert.equal(before.version / 10, 13, 'schema version 13 (stored ×10 in IndexedDB)');
    // The web view offers the storage estimate the local database reports.
    const estimate = await host.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      if (!navigator.storage || typeof navigator.storage.estimate !== 'function') return done({ missing: true });
      navigator.storage.estimate().then((e) => done({ quota: e.quota ?? 0, usage: e.usage ?? 0 }), (e) => done({ error: String(e) }));`);
    assert.ok(estimate.quota > 0, `storage estimate: ${JSON.stringify(estimate)}`);
    await host.quit();
    const driver = await launch();
    await waitForView(driver, 'app-shell');
    // The restart unsealed the same key: nothing was made anew.
    const after = await localKeys(driver);
    for (const scope of before.scopes.filter((s) => s.sealed)) {
      const again = after.scopes.find((s) => s.scopeKey === scope.scopeKey);
      assert.equal(again?.sealed, scope.sealed, `sealed key of ${scope.scopeKey} kept`);
      assert.equal(again?.migration, scope.migration);
    }
  });

  it('returns to sign-in when the service revokes the session', async () => {
    const { driver } = host;
    await service.restart(); // seeding again revokes the demo sessions
    // The next workspace refresh meets a 401 on the live session. A refresh on focus runs at
    // most every few seconds: say the window came back until one runs and signs the user out.
    await waitFor(
      async () => {
        await driver.executeScript("document.dispatchEvent(new Event('visibilitychange'))");
        return visible(driver, 'login-view');
      },
      { timeoutMs: 30000, intervalMs: 500, what: 'the sign-in view after the session was revoked' },
    );
  });

  it('signs an employee in by code; a wrong code clears the boxes', async () => {
    const { driver } = host;
    await waitForView(driver, 'login-view');
    await driver.findElement(byTestId('login-as-employee')).click();
    const wrong = service.employeeCode === '12345678' ? '87654321' : '12345678';
    await driver.findElement(byTestId('login-activation-digit-0')).sendKeys(wrong);
    assert.equal(await codeBoxes(driver), wrong);
    await driver.findElement(byTestId('login-activation-digit-7')).sendKeys(Key.ENTER);
    await waitForView(driver, 'login-error');
    await waitFor(async () => (await codeBoxes(driver)) === '', { what: 'the boxes to clear' });
    await driver.findElement(byTestId('login-activation-digit-0')).sendKeys(service.employeeCode, Key.ENTER);
    await waitForView(driver, 'app-shell');
  });

  it('shows the denied state on a route the employee lacks', async () => {
    const { driver } = host;
    await driver.executeScript("history.pushState(null, '', '/devices'); dispatchEvent(new PopStateEvent('popstate'));");
    await waitForView(driver, 'permission-denied');
  });
});
