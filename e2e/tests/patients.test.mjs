// Patients in the real host window against the reference service. The window runs in a network
// namespace of its own with the service relayed in; it adds a patient online; then its route and
// the relay are taken away, so it is offline for real, and it adds and edits patients that show at
// once with "Pending sync"; started again with the network, each change reaches the service once
// and another client sees it; searching by an Arabic name and by a phone typed in Arabic-Indic
// digits finds the patient.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { screenshot, waitFor } from '../lib/host.mjs';
import { useRestartableHostSuite } from '../lib/restartableHost.mjs';
import { anotherClient, OUTBOX_ROWS_SCRIPT, REPLICA_SCRIPT } from '../lib/syncClient.mjs';
import { byTestId, click, openRoute, signInWithPassword, waitForView } from '../lib/window.mjs';

const ONLINE = { name: 'سلمى عودة', age: '٣٤', phone: '٠٥٩٨٧٦٥٤٣٢' };
const OFFLINE = { name: 'كريم منصور', age: '41', phone: '0561112223' };

async function openPatients(driver) {
  await waitForView(driver, 'app-shell', 30000);
  await openRoute(driver, 'patients');
  await waitForView(driver, 'patients-screen');
}

async function cardNames(driver) {
  return driver.executeScript(`return [...document.querySelectorAll('[data-testid="patient-card-name"]')].map((e) => e.textContent);`);
}

/** The card of the patient named `name` (null when none), and whether it shows "Pending sync". */
async function cardState(driver, name) {
  return driver.executeScript(
    `const card = [...document.querySelectorAll('[data-testid="patient-card"]')]
       .find((c) => c.querySelector('[data-testid="patient-card-name"]').textContent === arguments[0]);
     return card ? { partyId: card.dataset.partyId, pending: card.querySelector('[data-testid="dental-pending-sync"]') !== null } : null;`,
    name,
  );
}

async function pendingOn(driver, name) {
  return (await cardState(driver, name))?.pending === true;
}

async function addPatient(driver, patient) {
  await click(driver, 'patients-add');
  await waitForView(driver, 'add-patient-dialog');
  await driver.findElement(byTestId('patient-name')).sendKeys(patient.name);
  await driver.findElement(byTestId('patient-age')).sendKeys(patient.age);
  await driver.findElement(byTestId('patient-phone')).sendKeys(patient.phone);
  await click(driver, 'add-patient-save');
  await waitForView(driver, 'patient-record');
  await waitFor(async () => (await driver.findElement(byTestId('patient-record-name')).getText()) === patient.name, { what: 'the new patient’s record' });
}

async function search(driver, text) {
  const field = await driver.findElement(byTestId('patients-search'));
  await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (text !== '') await field.sendKeys(text);
}

describe('patients in the host window', () => {
  const suite = useRestartableHostSuite({ before, after });

  it('adds a patient online, and offline adds and edits patients that reach the service once when the network is back', async () => {
    let driver = await suite.start({ servicePort: suite.service.port });
    await signInWithPassword(driver, suite.service.owner.email, suite.service.owner.password);
    await waitFor(async () => (await driver.executeAsyncScript(REPLICA_SCRIPT)).bootstrapped || null, { what: 'the replica bootstrapped', timeoutMs: 30000, intervalMs: 250 });
    await openPatients(driver);
    await addPatient(driver, ONLINE);
    const other = await anotherClient(suite.service);
    const listed = async () => (await other.call('GET', '/tenant/dental/patients?limit=100', { tenantId: other.tenantId })).patients;
    const online = (await listed()).find((patient) => patient.name === ONLINE.name);
    assert.ok(online, 'the patient added online is at the service');
    assert.equal(online.phone, '0598765432');
    assert.equal(online.age, 34);
    await click(driver, 'patient-back');
    await waitFor(async () => (await cardNames(driver)).includes(ONLINE.name), { what: 'the online patient in the grid' });

    await suite.host.cutNetwork();
    await waitFor(async () => (await driver.executeScript('return navigator.onLine')) === false, { what: 'the web view offline' });
    await waitFor(async () => (await cardNames(driver)).includes(ONLINE.name), { what: 'the replica’s patients offline', timeoutMs: 20000 });
    await waitForView(driver, 'dental-last-sync');
    await addPatient(driver, OFFLINE);
    await click(driver, 'patient-back');
    await waitFor(() => pendingOn(driver, OFFLINE.name), { what: '"Pending sync" on the patient added offline' });
    assert.equal(await pendingOn(driver, ONLINE.name), false);

    await driver.findElement(By.css(`[data-party-id="${(await cardState(driver, ONLINE.name)).partyId}"]`)).click();
    await click(driver, 'patient-edit');
    const phone = await driver.findElement(byTestId('patient-phone'));
    await phone.clear();
    await phone.sendKeys('0597000111');
    await click(driver, 'patient-save');
    await waitFor(async () => (await driver.findElement(byTestId('patient-record-phone')).getText()) === '0597000111', { what: 'the edit shown offline' });
    await waitForView(driver, 'dental-pending-sync');
    console.log(`patients offline (ar): ${await screenshot(driver, 'patients-offline-ar')}`);
    await click(driver, 'patient-back');
    await waitFor(() => pendingOn(driver, ONLINE.name), { what: '"Pending sync" on the patient edited offline' });
    assert.equal((await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).length, 2);
    await suite.stop();

    driver = await suite.start();
    await openPatients(driver);
    await waitFor(async () => (await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).length === 0, { what: 'the outbox drained', timeoutMs: 30000 });
    await waitFor(async () => !(await pendingOn(driver, OFFLINE.name)) && !(await pendingOn(driver, ONLINE.name)), { what: 'no "Pending sync" left' });
    const after = await listed();
    assert.equal(after.filter((patient) => patient.name === OFFLINE.name).length, 1, 'the offline patient reached the service once');
    assert.equal(after.find((patient) => patient.name === ONLINE.name)?.phone, '0597000111', 'the offline edit reached the service');

    await search(driver, 'منصور');
    await waitFor(async () => JSON.stringify(await cardNames(driver)) === JSON.stringify([OFFLINE.name]), { what: 'the Arabic name search' });
    await search(driver, '٠٥٦١١');
    await waitFor(async () => JSON.stringify(await cardNames(driver)) === JSON.stringify([OFFLINE.name]), { what: 'the Arabic-Indic phone search' });
    await search(driver, '');
    await waitFor(async () => (await cardNames(driver)).length >= 2, { what: 'every patient again' });
    console.log(`patients (ar): ${await screenshot(driver, 'patients-ar')}`);

    await openRoute(driver, 'settings');
    await click(driver, 'settings-language-en');
    await waitForView(driver, 'settings-language-updated');
    await openPatients(driver);
    await waitFor(async () => (await driver.executeScript('return document.documentElement.dir')) === 'ltr', { what: 'the English interface' });
    await waitFor(async () => (await cardNames(driver)).length >= 2, { what: 'the grid in English' });
    console.log(`patients (en): ${await screenshot(driver, 'patients-en')}`);
  });
});
