// The dental chart in the real host window against the reference service: three teeth chosen by
// dragging get a note whose card is then moved; after a restart the note and its position are
// there. The same offline for real (the host's own network namespace with its route and service
// relay cut), then synchronised after a restart with the network.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Origin } from 'selenium-webdriver';
import { screenshot, waitFor } from '../lib/host.mjs';
import { useRestartableHostSuite } from '../lib/restartableHost.mjs';
import { anotherClient, OUTBOX_ROWS_SCRIPT, REPLICA_SCRIPT } from '../lib/syncClient.mjs';
import { byTestId, click, openRoute, signInWithPassword, waitForView } from '../lib/window.mjs';

/** The chart's note cards as { id, teeth, x, y } (the card rectangle's corner on the board). */
const CARDS_SCRIPT = `
  return [...document.querySelectorAll('[data-testid="tooth-note-card"]')].map((card) => {
    const rect = card.querySelector('rect');
    return { id: card.dataset.noteId, label: card.getAttribute('aria-label'), x: Number(rect.getAttribute('x')), y: Number(rect.getAttribute('y')) };
  });`;

async function openFirstPatient(driver, name) {
  await waitForView(driver, 'app-shell', 30000);
  await openRoute(driver, 'patients');
  await waitForView(driver, 'patients-grid');
  const partyId = await driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="patient-card"]')].find((c) => c.textContent.includes(arguments[0]))?.dataset.partyId;`,
    name,
  );
  await driver.findElement(byTestId(`patient-card`)).isDisplayed();
  await driver.executeScript(`document.querySelector('[data-party-id="${partyId}"]').click();`);
  await waitForView(driver, 'dental-chart');
  return partyId;
}

/** The centre of an element in viewport pixels (WebDriver cannot aim at SVG groups itself); `scroll` brings it into view first. */
async function centreOf(driver, css, scroll = false) {
  return driver.executeScript(
    `const element = document.querySelector(arguments[0]);
     if (arguments[1]) element.scrollIntoView({ block: 'center' });
     const box = element.getBoundingClientRect();
     return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
    css,
    scroll,
  );
}

async function dragAcross(driver, teeth) {
  await centreOf(driver, `[data-testid="tooth-${teeth[0]}"] rect`, true);
  const points = [];
  for (const id of teeth) points.push(await centreOf(driver, `[data-testid="tooth-${id}"] rect`));
  const [first, ...rest] = points;
  let actions = driver.actions({ async: true }).move({ origin: Origin.VIEWPORT, ...first }).press();
  for (const point of rest) actions = actions.move({ origin: Origin.VIEWPORT, ...point, duration: 60 });
  await actions.release().perform();
}

async function addNoteOnDraggedTeeth(driver, teeth, text) {
  await dragAcross(driver, teeth);
  const pressed = () => driver.executeScript(`return [...document.querySelectorAll('[data-tooth-id][aria-pressed="true"]')].map((e) => Number(e.dataset.toothId)).sort()`);
  await waitFor(async () => JSON.stringify(await pressed()) === JSON.stringify([...teeth].sort()), { what: 'the dragged teeth selected' });
  await click(driver, 'chart-add-note');
  await waitForView(driver, 'tooth-note-dialog');
  await driver.findElement(byTestId('tooth-note-text')).sendKeys(text);
  await click(driver, 'tooth-note-save');
  return waitFor(async () => (await driver.executeScript(CARDS_SCRIPT)).find((card) => card.label.endsWith(text) && !card.id.startsWith('pending-')), { what: 'the note’s card' });
}

async function moveCard(driver, card, dx, dy) {
  const from = await centreOf(driver, `[data-note-id="${card.id}"] rect`, true);
  await driver
    .actions({ async: true })
    .move({ origin: Origin.VIEWPORT, ...from })
    .press()
    .move({ origin: Origin.VIEWPORT, x: from.x + Math.round(dx / 2), y: from.y + Math.round(dy / 2), duration: 100 })
    .move({ origin: Origin.VIEWPORT, x: from.x + dx, y: from.y + dy, duration: 100 })
    .release()
    .perform();
  return waitFor(async () => {
    const moved = (await driver.executeScript(CARDS_SCRIPT)).find((c) => c.id === card.id);
    return moved && Math.hypot(moved.x - card.x, moved.y - card.y) > 10 ? moved : null;
  }, { what: 'the card moved' });
}

describe('the dental chart in the host window', () => {
  const suite = useRestartableHostSuite({ before, after });
  before(async () => {
    const other = await anotherClient(suite.service);
    await other.call('POST', '/tenant/dental/patients', { tenantId: other.tenantId, body: { id: crypto.randomUUID(), name: 'Chart Patient', age: 40, phone: '0599123123', conditions: [], description: '' } });
    suite.service.other = other;
  });

  it('keeps a note made on dragged teeth, and its moved card, across a restart; offline too, then synchronised', async () => {
    let driver = await suite.start({ servicePort: suite.service.port });
    await signInWithPassword(driver, suite.service.owner.email, suite.service.owner.password);
    await waitFor(async () => (await driver.executeAsyncScript(REPLICA_SCRIPT)).bootstrapped || null, { what: 'the replica bootstrapped', timeoutMs: 30000, intervalMs: 250 });
    const partyId = await openFirstPatient(driver, 'Chart Patient');

    const online = await addNoteOnDraggedTeeth(driver, [14, 15, 16], 'Sensitive to cold');
    assert.equal(online.label, 'ملاحظة السن 14، 15، 16: Sensitive to cold');
    const movedOnline = await moveCard(driver, online, -40, 30);
    const listed = async () => (await suite.service.other.call('GET', `/tenant/dental/patients/${partyId}/tooth-notes`, { tenantId: suite.service.other.tenantId })).notes;
    await waitFor(async () => (await listed()).find((n) => n.id === online.id && n.manualOffsetX !== null), { what: 'the moved card’s offset at the service' });
    console.log(`chart (ar): ${await screenshot(driver, 'chart-ar')}`);

    await suite.host.cutNetwork();
    await waitFor(async () => (await driver.executeScript('return navigator.onLine')) === false, { what: 'the web view offline' });
    const offline = await addNoteOnDraggedTeeth(driver, [36, 37], 'Crack, watch');
    const movedOffline = await moveCard(driver, offline, 30, 20);
    await waitFor(async () => (await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).length === 2, { what: 'the offline note and its move queued' });
    await suite.stop();

    driver = await suite.start();
    await openFirstPatient(driver, 'Chart Patient');
    await waitFor(async () => (await driver.executeAsyncScript(OUTBOX_ROWS_SCRIPT)).length === 0, { what: 'the outbox drained', timeoutMs: 30000 });
    const cards = await waitFor(async () => {
      const shown = await driver.executeScript(CARDS_SCRIPT);
      return shown.length === 2 ? shown : null;
    }, { what: 'both notes after the restart' });
    for (const moved of [movedOnline, movedOffline]) {
      const card = cards.find((c) => c.id === moved.id);
      assert.ok(card && Math.abs(card.x - moved.x) < 1 && Math.abs(card.y - moved.y) < 1, `card ${moved.id} where it was left: ${JSON.stringify(card)} vs ${JSON.stringify(moved)}`);
    }
    const atService = await listed();
    assert.equal(atService.length, 2);
    assert.deepEqual(atService.find((n) => n.id === offline.id)?.toothNumbers, [36, 37]);
    assert.notEqual(atService.find((n) => n.id === offline.id)?.manualOffsetX, null);
    console.log(`chart after sync (ar): ${await screenshot(driver, 'chart-synced-ar')}`);
  });
});
