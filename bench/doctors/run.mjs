// Doctor record benchmark (run on demand): ten doctors and TREATMENTS sealed replica treatments in
// a local database of the real host window; each doctor's record is read as the record screen reads
// it offline (doctor, financial summary, work history) and timed against opening the same
// treatment rows raw (read and decrypt, nothing else) in the same run. Prints the median of both
// and the ratio (goal: at most 1.5).
//   node bench/doctors/run.mjs [treatments]     (after scripts/build.sh; uses e2e's WebDriver)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchHost, makeProfile, startDisplay, waitFor } from '../../e2e/lib/host.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const treatments = Number(process.argv[2] ?? 50000);
const script = readFileSync(path.join(here, 'out', 'doctorRecordBench.js'), 'utf8');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
const profile = makeProfile();
const host = await launchHost({ display: display.display, profile });
try {
  const { driver } = host;
  await waitFor(async () => (await driver.executeScript('return document.readyState')) === 'complete', { what: 'page' });
  await driver.executeScript(script);
  await driver.manage().setTimeouts({ script: 900000 });
  const result = await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__n6DoctorBench(arguments[0]).then(done, (e) => done({ error: String(e) }));',
    treatments,
  );
  if (result.error) throw new Error(result.error);
  const record = median(result.recordMs);
  const raw = median(result.rawMs);
  console.log(`doctor record benchmark: ${result.treatments} replica treatments for ten doctors in the host window (${result.entries} work entries per doctor)`);
  console.log(`  doctor, summary and work history from the replica  median ${record.toFixed(0).padStart(6)} ms, worst ${Math.max(...result.recordMs).toFixed(0)} ms`);
  console.log(`  the same treatment rows opened raw                 median ${raw.toFixed(0).padStart(6)} ms, worst ${Math.max(...result.rawMs).toFixed(0)} ms`);
  console.log(`  ratio (record / raw)                               ${(record / raw).toFixed(2)}  (goal ≤ 1.5)`);
} finally {
  await host.quit();
  await display.stop();
  profile.remove();
}
