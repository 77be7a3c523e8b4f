// Patient search benchmark (run on demand): PATIENTS patients are pushed to the reference service
// and bootstrapped into the replica of the real host window; on the patients screen a sequence of
// searches is typed into the search field, and each is timed from its input event to the grid
// showing its answer, less the screen's fixed 250 ms pause after the last keystroke. The baseline
// is a plain in-memory filter of the same rows (sorted once, filtered per search) in the same web
// view. Prints the median and worst time per keystroke and the ratio (goal: under 16 ms, one frame).
//   node bench/patients/run.mjs [patients]     (after scripts/build.sh; uses e2e's WebDriver)
import { launchHost, makeProfile, startDisplay, waitFor } from '../../e2e/lib/host.mjs';
import { startDemoService } from '../../e2e/lib/service.mjs';
import { anotherClient, REPLICA_SCRIPT } from '../../e2e/lib/syncClient.mjs';
import { openRoute, signInWithPassword, waitForView } from '../../e2e/lib/window.mjs';

const count = Number(process.argv[2] ?? 10000);
const SEARCH_PAUSE_MS = 250;
const ROUNDS = 3;
/** Typed one keystroke at a time: names in both scripts, phone digits in both (each matches some patient). */
const TYPED = ['م', 'مر', 'مري', 'مريض', 'مريض 1', 'P', 'Pa', 'Pat', 'patient 4', '0', '05', '059', '0599', '٠٥٩٩٠٠١', 'ya'];

function patientOf(index) {
  const id = crypto.randomUUID();
  const name = index % 2 === 0 ? `مريض ${index}` : `Patient ${index} ${['Haddad', 'Nasser', 'Yasin', 'Odeh'][Math.floor(index / 2) % 4]}`;
  return { id, name, phone: `0599${String(index).padStart(6, '0')}`, age: 20 + (index % 60) };
}

/** In the page: types each search and times it to the settled grid; then the baseline filter over `rows`. */
const MEASURE_SCRIPT = `
  const [typed, rows, pause, rounds, done] = arguments;
  const input = document.querySelector('[data-testid="patients-search"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const settledOn = (q) => {
    const grid = document.querySelector('[data-testid="patients-grid"]');
    return grid && grid.dataset.query === q && grid.dataset.settled === 'true';
  };
  const waitFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  /** Resolves when the grid shows the answer to \`q\` (watched by a mutation observer, not by polling). */
  function settled(q) {
    if (settledOn(q)) return Promise.resolve(performance.now());
    return new Promise((resolve, reject) => {
      const observer = new MutationObserver(() => {
        if (!settledOn(q)) return;
        observer.disconnect();
        clearTimeout(timer);
        resolve(performance.now());
      });
      const timer = setTimeout(() => {
        observer.disconnect();
        reject(new Error('the grid did not show the answer to "' + q + '"'));
      }, 30000);
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-query', 'data-settled'] });
    });
  }
  async function timeSearch(text) {
    setValue.call(input, text);
    const started = performance.now();
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const shown = await settled(text.trim());
    await waitFrame();
    return shown - started - pause;
  }
  (async () => {
    await timeSearch('Pat');
    const screen = [];
    for (let round = 0; round < rounds; round += 1) {
      for (const text of typed) screen.push(await timeSearch(text));
      screen.push(await timeSearch(''));
    }
    const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
    const sorted = rows.map((row) => ({ ...row, lower: row.name.toLowerCase() })).sort((a, b) => collator.compare(a.name, b.name));
    const baseline = [];
    for (let round = 0; round < rounds; round += 1) {
      for (const text of [...typed, '']) {
        // Timers in the web view are coarse: time 50 repetitions and take the mean.
        const started = performance.now();
        let shown = 0;
        for (let repeat = 0; repeat < 50; repeat += 1) {
          const q = text.trim().toLowerCase().replace(/[\\u0660-\\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660));
          const matches = q === '' ? sorted : sorted.filter((row) => row.lower.includes(q) || row.phone.includes(q));
          shown += matches.slice(0, 50).length;
        }
        baseline.push((performance.now() - started) / 50 + (shown < 0 ? 1 : 0));
      }
    }
    done({ screen, baseline });
  })().catch((error) => done({ error: String(error) }));`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const service = await startDemoService();
const display = await startDisplay();
const profile = makeProfile();
let host;
try {
  const client = await anotherClient(service);
  const patients = Array.from({ length: count }, (_, index) => patientOf(index));
  const operations = patients.map((p) => client.operation('dental.patient.create', { body: { id: p.id, partyId: p.id, name: p.name, phone: p.phone, age: p.age } }, p.id));
  for (let start = 0; start < operations.length; start += 100) await client.pushOperations(operations.slice(start, start + 100));

  host = await launchHost({ display: display.display, profile, extra: { N6_DESKTOP_API_ORIGIN: service.apiBase } });
  const { driver } = host;
  await signInWithPassword(driver, service.owner.email, service.owner.password);
  await waitFor(async () => {
    const state = await driver.executeAsyncScript(REPLICA_SCRIPT);
    return state.bootstrapped && state.patients.length >= count ? state : null;
  }, { what: `${count} patients in the replica`, timeoutMs: 300000, intervalMs: 1000 });
  await waitForView(driver, 'app-shell', 30000);
  await openRoute(driver, 'patients');
  await waitForView(driver, 'patients-grid', 60000);
  await driver.manage().setTimeouts({ script: 600000 });
  const rows = patients.map(({ name, phone }) => ({ name, phone }));
  const result = await driver.executeAsyncScript(MEASURE_SCRIPT, TYPED, rows, SEARCH_PAUSE_MS, ROUNDS);
  if (result.error) throw new Error(result.error);
  const screenMedian = median(result.screen);
  const baselineMedian = median(result.baseline);
  console.log(`patient search benchmark: ${count} patients in the replica of the host window, ${result.screen.length} searches`);
  console.log(`  keystroke → updated grid (less the 250 ms pause)  median ${screenMedian.toFixed(1).padStart(6)} ms, worst ${Math.max(...result.screen).toFixed(1)} ms`);
  console.log(`  plain in-memory filter of the same rows            median ${baselineMedian.toFixed(2).padStart(6)} ms, worst ${Math.max(...result.baseline).toFixed(2)} ms`);
  console.log(`  ratio (median screen / median filter)              ${(screenMedian / Math.max(baselineMedian, 0.01)).toFixed(1)}`);
  console.log(`  goal: under 16 ms per keystroke — ${screenMedian < 16 ? 'met' : 'NOT met'} (median)`);
} finally {
  await host?.quit();
  await display.stop();
  profile.remove();
  await service.stop();
}
