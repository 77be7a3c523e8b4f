// Doctors in the real host window against the reference service. Online it adds a doctor with a
// schedule and two services, changes a service's commission and removes the other service's row
// (disabled on save); after a restart the record still shows both changes. Then the window is
// offline for real (its own network namespace, route and relay taken away): it adds a doctor and a
// service of that doctor, both shown at once with "Pending sync"; started again with the network,
// each reaches the service once and another client sees them. Screenshots of the list and the
// record in Arabic and English.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { screenshot, waitFor } from '../lib/host.mjs';
import { useRestartableHostSuite } from '../lib/restartableHost.mjs';
import { anotherClient, OUTBOX_ROWS_SCRIPT, REPLICA_SCRIPT } from '../lib/syncClient.mjs';
import { byTestId, click, openRoute, signInWithPassword, waitForView } from '../lib/window.mjs';

const ONLINE = { name: 'ليلى حداد', age: '45', services: [['تنظيف', '150'], ['تاج خزفي', '900', '40']] };
const OFFLINE = { name: 'كريم منصور', service: ['تبييض', '300'] };

async function openDoctors(driver) {
  await waitForView(driver, 'app-shell', 30000);
  await openRoute(driver, 'doctors');
  await waitForView(driver, 'doctors-screen');
}

async function cardNames(driver) {
  return driver.executeScript(`return [...document.querySelectorAll('[data-testid="doctor-card-name"]')].map((e) => e.textContent);`);
}

/** The card of the doctor named `name` (null when none), and whether it shows "Pending sync". */
async function cardState(driver, name) {
  return driver.executeScript(
    `const card = [...document.querySelectorAll('[data-testid="doctor-card"]')]
       .find((c) => c.querySelector('[data-testid="doctor-card-name"]').textContent === arguments[0]);
     return card ? { partyId: card.dataset.partyId, pending: card.querySelector('[data-testid="dental-pending-sync"]') !== null } : null;`,
    name,
  );
}

async function openDoctor(driver, name) {
  await waitFor(async () => (await cardState(driver, name)) !== null, { what: `the card of ${name}` });
  await driver.findElement(By.css(`[data-testid="doctor-card"][data-party-id="${(await cardState(driver, name)).partyId}"]`)).click();
  await waitFor(async () => (await driver.findElements(byTestId('doctor-record-name'))).length > 0 && (await driver.findElement(byTestId('doctor-record-name')).getText()) === name, { what: `the record of ${name}` });
}

/** The record's services as [name, active, doctor share percent]. */
async function recordServices(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="doctor-service"]')].map((s) => [s.querySelector('.n6-record-row-when').textContent, s.dataset.active === 'true', s.dataset.share]);`,
  );
}

async function type(element, text) {
  await element.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await element.sendKeys(text);
}

async function fillServiceRow(row, [name, price, percent]) {
  await type(await row.findElement(byTestId('doctor-service-name')), name);
  await type(await row.findElement(byTestId('doctor-service-price')), price);
  if (percent !== undefined) {
    await row.findElement(By.css('[data-testid="doctor-service-commission-type"] option[value="custom"]')).click();
    await type(await row.findElement(byTestId('doctor-service-commission')), percent);
  }
}

describe('doctors in the host window', () => {
  const suite = useRestartableHostSuite({ before, after });

  it('keeps a doctor’s schedule, services and changes across a restart, and syncs a doctor and a service added offline once', async () => {
    let driver = await suite.start({ servicePort: suite.service.port });
    await signInWithPassword(driver, suite.service.owner.email, suite.service.owner.password);
    await waitFor(async () => (await driver.executeAsyncScript(REPLICA_SCRIPT)).bootstrapped || null, { what: 'the replica bootstrapped', timeoutMs: 30000, intervalMs: 250 });
    await openDoctors(driver);

    await click(driver, 'doctors-add');
    await waitForView(driver, 'add-doctor-dialog');
    await driver.findElement(byTestId('doctor-name')).sendKeys(ONLINE.name);
    await driver.findElement(byTestId('doctor-age')).sendKeys(ONLINE.age);
    await click(driver, 'doctor-day-sunday');
    await click(driver, 'doctor-day-tuesday');
    await click(driver, 'doctor-add-service');
    await click(driver, 'doctor-add-service');
    const rows = await driver.findElements(byTestId('doctor-service-row'));
    for (const [index, service] of ONLINE.services.entries()) await fillServiceRow(rows[index], service);
    console.log(`add doctor (ar): ${await screenshot(driver, 'doctor-add-ar')}`);
    await click(driver, 'add-doctor-save');
    await waitFor(async () => (await driver.findElements(byTestId('add-doctor-dialog'))).length === 0, { what: 'the add dialog closed' });
    await waitFor(async () => (await cardNames(driver)).includes(ONLINE.name), { what: 'the new doctor in the list' });

    const other = await anotherClient(suite.service);
    const doctorAt = async (name) => {
      const { doctors } = await other.call('GET', `/tenant/dental/doctors?q=${encodeURIComponent(name)}`, { tenantId: other.tenantId });
      return { matches: doctors.length, doctor: doctors[0] ? (await other.call('GET', `/tenant/dental/doctors/${doctors[0].partyId}`, { tenantId: other.tenantId })).doctor : null };
    };
    const created = (await doctorAt(ONLINE.name)).doctor;
    assert.ok(created, 'the doctor added online is at the service');
    assert.deepEqual(created.schedule.filter((day) => day.enabled).map((day) => [day.weekday, day.startTime, day.endTime]), [['sunday', '09:00', '17:00'], ['tuesday', '09:00', '17:00']]);
    assert.deepEqual(created.services.map((s) => [s.name, s.priceMinor, s.commissionPercent, s.active]), [['تنظيف', 15000, null, true], ['تاج خزفي', 90000, 40, true]]);
    assert.equal(created.dateOfBirth, `${new Date().getFullYear() - 45}-01-01`);

    await openDoctor(driver, ONLINE.name);
    await click(driver, 'doctor-edit');
    const form = await driver.findElement(byTestId('doctor-edit-form'));
    const editRows = await form.findElements(byTestId('doctor-service-row'));
    await type(await editRows[1].findElement(byTestId('doctor-service-commission')), '45');
    await editRows[0].findElement(byTestId('doctor-service-remove')).click();
    console.log(`edit doctor (ar): ${await screenshot(driver, 'doctor-edit-ar')}`);
    await click(driver, 'doctor-save');
    await waitFor(async () => (await driver.findElements(byTestId('doctor-edit-form'))).length === 0, { what: 'the edit saved' });
    const edited = (await doctorAt(ONLINE.name)).doctor;
    assert.deepEqual(edited.services.map((s) => [s.name, s.commissionPercent, s.active]), [['تنظيف', null, false], ['تاج خزفي', 45, true]]);
    assert.equal(edited.dateOfBirth, created.dateOfBirth, 'an unchanged age leaves the stored date of birth');
    await suite.stop();

    driver = await suite.start({ servicePort: suite.service.port });
    await openDoctors(driver);
    await openDoctor(driver, ONLINE.name);
    // The replica catches up with the changes made just before the restart once it has pulled.
    const keptState = async () => JSON.stringify((await recordServices(driver)).map(([name, active, share]) => [name, active, share]));
    await waitFor(async () => (await keptState()) === JSON.stringify([['تنظيف', false, '30'], ['تاج خزفي', true, '45']]), { what: 'the disabled service and the changed commission after the restart', timeoutMs: 30000 });

    await suite.host.cutNetwork();
    await waitFor(async () => (await driver.executeScript('return navigator.onLine')) === false, { what: 'the web view offline' });
    await click(driver, 'doctor-back');
    await waitForView(driver, 'doctors-screen');
    await waitFor(async () => (await cardNames(driver)).includes(ONLINE.name), { what: 'the replica’s doctors offline', timeoutMs: 20000 });
    await waitForView(driver, 'dental-last-sync');
    await click(driver, 'doctors-add');
    await waitForView(driver, 'add-doctor-dialog');
    await driver.findElement(byTestId('doctor-name')).sendKeys(OFFLINE.name);
    await click(driver, 'add-doctor-save');
    await waitFor(async () => (await cardState(driver, OFFLINE.name))?.pending === true, { what: '"Pending sync" on the doctor added offline' });
    assert.equal((await cardState(driver, ONLINE.name)).pending, false);

    await openDoctor(driver, OFFLINE.name);
    await click(driver, 'doctor-service-add');
    await waitForView(driver, 'doctor-service-dialog');
    await driver.findElement(byTestId('service-name')).sendKeys(OFFLINE.service[0]);
    await driver.findElement(byTestId('service-price')).sendKeys(OFFLINE.service[1]);
    await click(driver, 'service-save');
    await waitFor(async () => (await recordServices(driver)).some(([name]) => name === OFFLINE.service[0]), { what: 'the service added offline on the record' });
    await waitForView(driver, 'dental-pending-sync');
    assert.equal((await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).length, 2);
    await suite.stop();

    driver = await suite.start();
    await openDoctors(driver);
    await waitFor(async () => (await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).length === 0, { what: 'the outbox drained', timeoutMs: 30000 });
    await waitFor(async () => (await cardState(driver, OFFLINE.name))?.pending === false, { what: 'no "Pending sync" left' });
    const synced = await doctorAt(OFFLINE.name);
    assert.equal(synced.matches, 1, 'the offline doctor reached the service once');
    assert.deepEqual(synced.doctor.services.map((s) => [s.name, s.priceMinor, s.active]), [[OFFLINE.service[0], 30000, true]]);

    console.log(`doctors (ar): ${await screenshot(driver, 'doctors-ar')}`);
    await openDoctor(driver, ONLINE.name);
    await waitForView(driver, 'doctor-summary');
    console.log(`doctor record (ar): ${await screenshot(driver, 'doctor-record-ar')}`);

    await openRoute(driver, 'settings');
    await click(driver, 'settings-language-en');
    await waitForView(driver, 'settings-language-updated');
    await openDoctors(driver);
    await waitFor(async () => (await driver.executeScript('return document.documentElement.dir')) === 'ltr', { what: 'the English interface' });
    await waitFor(async () => (await cardNames(driver)).length >= 2, { what: 'the list in English' });
    console.log(`doctors (en): ${await screenshot(driver, 'doctors-en')}`);
    await openDoctor(driver, ONLINE.name);
    await waitForView(driver, 'doctor-summary');
    console.log(`doctor record (en): ${await screenshot(driver, 'doctor-record-en')}`);
  });
});
