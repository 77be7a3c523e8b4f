// Offline sealing benchmark (run on demand): 50,000 replica rows sealed and written through the
// local database against a raw IndexedDB bulk put of the same plain rows, in the same real host
// window, in one run. Prints rows per second for both and the ratio (goal: at most 1.5).
//   node bench/offline/run.mjs [rows]        (after scripts/build.sh; uses e2e's WebDriver)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchHost, makeProfile, startDisplay, waitFor } from '../../e2e/lib/host.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const rows = Number(process.argv[2] ?? 50000);
const script = readFileSync(path.join(here, 'out', 'sealBench.js'), 'utf8');

const display = await startDisplay();
const profile = makeProfile();
const host = await launchHost({ display: display.display, profile });
try {
  const { driver } = host;
  await waitFor(async () => (await driver.executeScript('return document.readyState')) === 'complete', { what: 'page' });
  await driver.executeScript(script);
  await driver.manage().setTimeouts({ script: 600000 });
  const result = await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__n6SealBench(arguments[0]).then(done, (e) => done({ error: String(e) }));',
    rows,
  );
  if (result.error) throw new Error(result.error);
  const sealedRate = result.rows / (result.sealedMs / 1000);
  const rawRate = result.rows / (result.rawMs / 1000);
  const ratio = result.sealedMs / result.rawMs;
  console.log(`offline sealing benchmark: ${result.rows} rows in the host window`);
  console.log(`  sealed through the local database  ${sealedRate.toFixed(0).padStart(8)} rows/s  (${result.sealedMs.toFixed(0)} ms)`);
  console.log(`  raw IndexedDB bulk put (plain)     ${rawRate.toFixed(0).padStart(8)} rows/s  (${result.rawMs.toFixed(0)} ms)`);
  console.log(`  ratio (time sealed / raw)          ${ratio.toFixed(2)}  (goal ≤ 1.5)`);
} finally {
  await host.quit();
  await display.stop();
  profile.remove();
}
