// The settings screen in the real host against the reference service: the owner creates an
// employee, the code shown signs in in a second session, the owner deactivates the employee
// and that session ends.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { launchHost, makeProfile, screenshot, startDisplay, waitFor } from '../lib/host.mjs';
import { startDemoService } from '../lib/service.mjs';
import { byTestId, waitForView, click, signInWithPassword } from '../lib/window.mjs';




/** A plain client signed in with `credentials`; resolves to a check of its session's status. */
async function signInElsewhere(service, credentials) {
  const login = await fetch(`${service.apiBase}/v1/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(credentials),
  });
  assert.equal(login.status, 200, `signed in: ${await login.clone().text()}`);
  const cookie = login.headers
    .getSetCookie()
    .map((line) => line.split(';')[0])
    .join('; ');
  return async () => (await fetch(`${service.apiBase}/v1/auth/session`, { headers: { cookie } })).status;
}

describe('settings: the clinic team', () => {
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

  it('opens the settings of the signed-in owner, in Arabic right to left', async () => {
    const { driver } = host;
    await signInWithPassword(driver, service.owner.email, service.owner.password);
    await waitForView(driver, 'app-shell', 30000);
    await driver.findElement(By.css('[data-testid="app-sidenav"] [data-route-id="settings"]')).click();
    await waitForView(driver, 'dental-settings');
    assert.equal(await driver.executeScript('return document.documentElement.dir'), 'rtl');
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="settings-sign-ins"] li'))).length > 0, {
      what: 'the recent sign-ins',
    });
    console.log(`settings, user (ar): ${await screenshot(driver, 'settings-user-ar')}`);
    await click(driver, 'settings-area-clinic');
    await click(driver, 'settings-section-team');
    await waitForView(driver, 'team-members');
    console.log(`settings, team (ar): ${await screenshot(driver, 'settings-team-ar')}`);
  });

  it('creates an employee whose code signs in, and ends that session by deactivating them', async () => {
    const { driver } = host;
    await driver.findElement(byTestId('create-employee-name')).sendKeys('Nurse Huda');
    await click(driver, 'create-employee-submit');
    await waitForView(driver, 'employee-result');
    const shown = await driver.findElement(byTestId('employee-result-code')).getText();
    assert.match(shown, /^\d{4} \d{4}$/, `the code is two groups of four digits: ${shown}`);
    console.log(`settings, employee created (ar): ${await screenshot(driver, 'settings-employee-created-ar')}`);

    const sessionStatus = await signInElsewhere(service, { activationCode: shown.replace(/\s/g, '') });
    assert.equal(await sessionStatus(), 200);

    await click(driver, 'employee-result-done');
    const row = await waitFor(
      async () => {
        for (const item of await driver.findElements(By.css('[data-testid="team-members"] li'))) {
          if ((await item.getText()).includes('Nurse Huda')) return item;
        }
        return null;
      },
      { what: 'the new member listed' },
    );
    await row.findElement(byTestId('member-actions')).click();
    await row.findElement(byTestId('member-action-deactivate')).click();
    await waitFor(async () => (await sessionStatus()) === 401, { what: 'the employee session to end' });
    await waitFor(async () => !(await driver.findElement(byTestId('team-members')).getText()).includes('Nurse Huda'), {
      what: 'the member to leave the list',
    });
  });

  it('switches the owner’s own language to English at once', async () => {
    const { driver } = host;
    await click(driver, 'settings-area-user');
    await click(driver, 'settings-language-en');
    await waitFor(async () => (await driver.executeScript('return document.documentElement.dir')) === 'ltr', {
      what: 'the English screen',
    });
    await waitForView(driver, 'settings-language-updated');
    console.log(`settings, user (en): ${await screenshot(driver, 'settings-user-en')}`);
    await click(driver, 'settings-area-clinic');
    await click(driver, 'settings-section-team');
    await waitForView(driver, 'team-members');
    console.log(`settings, team (en): ${await screenshot(driver, 'settings-team-en')}`);
  });

  it('signs out every device, this window included', async () => {
    const { driver } = host;
    const elsewhere = await signInElsewhere(service, { email: service.owner.email, password: service.owner.password });
    assert.equal(await elsewhere(), 200);
    await click(driver, 'settings-area-user');
    await click(driver, 'settings-sign-out-all');
    await waitForView(driver, 'login-view', 30000);
    assert.equal(await elsewhere(), 401);
  });
});
