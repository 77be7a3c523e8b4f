// The team section in two real host windows against the reference service: the owner creates an
// employee with section access, that employee signs in in a window of their own and sees only
// what the access grants, a new sign-in code retires the old one, deactivating the employee ends
// their open window's session, and signing out of the owner's window lasts across a restart.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launchHost, makeProfile, repoRoot, screenshot, startDisplay, waitFor } from '../lib/host.mjs';
import { signInOverHttp, startDemoService } from '../lib/service.mjs';
import { byTestId, visible, waitForView, click, signInWithPassword, navigationRoutes } from '../lib/window.mjs';

const catalogue = Object.fromEntries(
  ['ar', 'en'].map((locale) => [
    locale,
    JSON.parse(readFileSync(path.join(repoRoot, 'frontend', 'messages', `${locale}.json`), 'utf8')),
  ]),
);




/** Resolves to whichever of the views shows first. */
async function firstView(driver, testIds, timeoutMs = 30000) {
  return waitFor(
    async () => {
      for (const id of testIds) if (await visible(driver, id)) return id;
      return null;
    },
    { what: testIds.join(' or '), timeoutMs },
  );
}


/** The catalogue text of `key` in the window's current language. */
async function message(driver, key) {
  const lang = await driver.executeScript('return document.documentElement.lang');
  return catalogue[lang.startsWith('ar') ? 'ar' : 'en'][key];
}

async function signInWithCodeInWindow(driver, code) {
  await waitForView(driver, 'login-view', 30000);
  await click(driver, 'login-as-employee');
  await driver.findElement(byTestId('login-activation-digit-0')).sendKeys(code, Key.ENTER);
}

/** POST /auth/login with a sign-in code; resolves to the status and a caller on that session. */
async function signInWithCodeOverHttp(service, activationCode) {
  const login = await fetch(`${service.apiBase}/v1/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ activationCode }),
  });
  const cookies = Object.fromEntries(login.headers.getSetCookie().map((line) => line.split(';')[0].split('=')));
  const cookie = Object.entries(cookies)
    .map(([name, value]) => `${name}=${value}`)
    .join('; ');
  const get = async (route, tenantId) => {
    const response = await fetch(`${service.apiBase}/v1${route}`, {
      headers: { cookie, ...(tenantId ? { 'x-tenant-id': tenantId } : {}) },
    });
    assert.equal(response.status, 200, `GET ${route}: ${await response.clone().text()}`);
    return response.json();
  };
  return { status: login.status, get };
}

/** The row of the team list whose text names `name`, or null. */
async function memberRow(driver, name) {
  for (const item of await driver.findElements(By.css('[data-testid="team-members"] li'))) {
    if ((await item.getText()).includes(name)) return item;
  }
  return null;
}

async function chooseMemberAction(driver, name, action) {
  const row = await waitFor(() => memberRow(driver, name), { what: `${name} listed` });
  await row.findElement(byTestId('member-actions')).click();
  await row.findElement(byTestId(`member-action-${action}`)).click();
}

async function shownCode(driver) {
  await waitForView(driver, 'employee-result');
  const shown = await driver.findElement(byTestId('employee-result-code')).getText();
  assert.match(shown, /^\d{4} \d{4}$/, `the code is two groups of four digits: ${shown}`);
  return shown.replace(' ', '');
}

/** Width and height of a saved PNG, from its header. */
function pngSize(file) {
  const header = readFileSync(file).subarray(16, 24);
  return [header.readUInt32BE(0), header.readUInt32BE(4)];
}

async function teamScreenshot(driver, name) {
  const file = await screenshot(driver, name);
  assert.deepEqual(pngSize(file), [1280, 800], `${name} is the whole 1280×800 window`);
  console.log(`settings, team: ${file}`);
}

const EMPLOYEE = 'Receptionist Lina';

describe('team: an employee with section access in a window of their own', () => {
  let display;
  let service;
  let owner;
  let employee;
  const profiles = { owner: makeProfile(), employee: makeProfile() };
  let ownerHttp;
  let tenantId;
  const codes = {};

  const launch = (profile) =>
    launchHost({ display: display.display, profile, extra: { N6_DESKTOP_API_ORIGIN: service.apiBase } });

  before(async () => {
    display = await startDisplay();
    service = await startDemoService();
    ownerHttp = await signInOverHttp(service, service.owner.email, service.owner.password);
    const { memberships } = await ownerHttp('GET', '/auth/memberships');
    tenantId = memberships.find((m) => m.tenantDisplayName.includes('Dental')).tenantId;
    owner = await launch(profiles.owner);
  });

  after(async () => {
    await employee?.quit();
    await owner?.quit();
    await service?.stop();
    await display?.stop();
    for (const profile of Object.values(profiles)) profile.remove();
  });

  it('the owner creates an employee with patients at view, assigned only, from the team section', async () => {
    const { driver } = owner;
    await signInWithPassword(driver, service.owner.email, service.owner.password, 30000);
    await waitForView(driver, 'app-shell', 30000);
    await driver.findElement(By.css('[data-testid="app-sidenav"] [data-route-id="settings"]')).click();
    await click(driver, 'settings-area-clinic');
    await click(driver, 'settings-section-team');
    await waitForView(driver, 'team-members');

    await driver.findElement(byTestId('create-employee-name')).sendKeys(EMPLOYEE);
    await click(driver, 'create-employee-access-sections');
    await waitForView(driver, 'section-access-editor');
    // The range stays disabled until the patients row grants something.
    assert.equal(await driver.findElement(byTestId('access-patients-scope-own')).isEnabled(), false);
    await click(driver, 'access-patients-view');
    await click(driver, 'access-patients-scope-own');
    await click(driver, 'create-employee-submit');
    codes.first = await shownCode(driver);
    await teamScreenshot(driver, 'team-employee-created-ar');

    // The service holds the member-scoped role the editor asked for.
    const { members } = await ownerHttp('GET', '/tenant/members', { tenantId });
    const member = members.find((m) => m.name === EMPLOYEE);
    assert.ok(member, `the employee is a member: ${JSON.stringify(members)}`);
    const { roles } = await ownerHttp('GET', '/tenant/roles', { tenantId });
    const role = roles.find((r) => r.id === member.roleId);
    assert.match(role.slug, /^member-/);
    assert.equal(role.patientScope, 'own');
    assert.deepEqual([...role.permissions].sort(), ['party:read', 'sync:read', 'sync:write']);

    await click(driver, 'employee-result-done');
    await waitFor(() => memberRow(driver, EMPLOYEE), { what: 'the employee listed' });
    await teamScreenshot(driver, 'team-members-ar');
  });

  it('the code signs the employee in on a fresh profile, with only the sections patients access opens', async () => {
    employee = await launch(profiles.employee);
    const { driver } = employee;
    await signInWithCodeInWindow(driver, codes.first);
    await waitForView(driver, 'app-shell', 30000);
    // The dental clinic's shell route list is dashboard, appointments, patients, doctors,
    // laboratories, materials, expenses, reports, settings; of their permissions the role holds
    // party:read only, which patients and doctors need (dashboard and settings need tenant:read).
    const routes = await waitFor(async () => {
      const found = await navigationRoutes(driver);
      return found.length > 0 ? found : null;
    }, { what: 'navigation items' });
    assert.deepEqual(routes, ['patients', 'doctors']);
    // The window opens on the dashboard's address, which the role may not open; patients it may.
    await waitForView(driver, 'permission-denied');
    await driver.findElement(By.css('[data-testid="app-sidenav"] [data-route-id="patients"]')).click();
    await waitFor(
      async () =>
        (await driver.executeScript('return location.pathname')) === '/patients' &&
        !(await visible(driver, 'permission-denied')),
      { what: 'the patients screen' },
    );
    console.log(`employee shell: ${await screenshot(driver, 'team-employee-shell')}`);
  });

  it('a new sign-in code retires the old one', async () => {
    const { driver } = owner;
    await chooseMemberAction(driver, EMPLOYEE, 'newCode');
    codes.second = await shownCode(driver);
    assert.notEqual(codes.second, codes.first);
    const result = await driver.findElement(byTestId('employee-result')).getText();
    assert.ok(result.includes(await message(driver, 'dental.settings.team.newCode.status')), result);
    await click(driver, 'employee-result-done');

    const old = await signInWithCodeOverHttp(service, codes.first);
    assert.equal(old.status, 401, 'the old code is refused');
    const renewed = await signInWithCodeOverHttp(service, codes.second);
    assert.equal(renewed.status, 200, 'the new code signs in');

    // In a window, the old code meets the catalogue's message and the boxes clear.
    const checkProfile = makeProfile();
    const check = await launch(checkProfile);
    try {
      await signInWithCodeInWindow(check.driver, codes.first);
      await waitForView(check.driver, 'login-error');
      assert.equal(
        await check.driver.findElement(byTestId('login-error')).getText(),
        await message(check.driver, 'app.employeeCodeInvalid'),
      );
    } finally {
      await check.quit();
      checkProfile.remove();
    }
  });

  it('deactivating the employee returns their open window to sign-in', async () => {
    assert.equal(await visible(employee.driver, 'app-shell'), true, 'the employee window is still signed in');
    await chooseMemberAction(owner.driver, EMPLOYEE, 'deactivate');
    await waitFor(async () => !(await memberRow(owner.driver, EMPLOYEE)), { what: 'the employee to leave the list' });
    // The service closes the employee's realtime channel with the session-ended code.
    await waitForView(employee.driver, 'login-view', 30000);
    const again = await signInWithCodeOverHttp(service, codes.second);
    assert.equal(again.status, 401, 'a deactivated employee’s code is refused');
  });

  it('shows the team section in English', async () => {
    const { driver } = owner;
    await click(driver, 'settings-area-user');
    await click(driver, 'settings-language-en');
    await waitFor(async () => (await driver.executeScript('return document.documentElement.dir')) === 'ltr', {
      what: 'the English screen',
    });
    await click(driver, 'settings-area-clinic');
    await click(driver, 'settings-section-team');
    await waitForView(driver, 'team-members');
    await teamScreenshot(driver, 'team-members-en');
  });

  it('signing out of the owner’s window lasts across a restart of the program', async () => {
    await click(owner.driver, 'settings-area-user');
    await click(owner.driver, 'settings-sign-out-button');
    await waitForView(owner.driver, 'login-view', 30000);
    await owner.quit();
    owner = await launch(profiles.owner);
    assert.equal(await firstView(owner.driver, ['login-view', 'app-shell']), 'login-view');
  });
});
