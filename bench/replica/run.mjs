// Replica bootstrap benchmark (run on demand): ROWS rows of mixed entity types are pushed to the
// reference service, then bootstrapped into the replica in the real host window; the baseline is the
// same rows put in the clear into a bare IndexedDB store in the same web view. Prints rows per second
// for both and the ratio (goal: at most 1.5).
//   node bench/replica/run.mjs [rows]        (after scripts/build.sh; uses e2e's WebDriver)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchHost, makeProfile, startDisplay, waitFor } from '../../e2e/lib/host.mjs';
import { startDemoService } from '../../e2e/lib/service.mjs';
import { anotherClient } from '../../e2e/lib/syncClient.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const rows = Number(process.argv[2] ?? 50000);
const script = readFileSync(path.join(here, 'out', 'bootstrapBench.js'), 'utf8');

/** Operations creating `count` entities of several types, in turn. */
function operationsFor(count, client) {
  const kinds = [
    (id) => ['dental.patient.create', { body: { id, partyId: id, name: `مريض ${id.slice(-6)}`, phone: '0599000000', age: 40 } }],
    (id) => ['dental.appointment.create', { body: { id, date: '2026-12-14', startTime: '09:00', durationMinutes: 30, status: 'scheduled' } }],
    (id) => ['dental.inventory_item.create', { itemId: id, body: { name: `Item ${id.slice(-6)}`, unitOfMeasure: 'unit', status: 'active' } }],
    (id) => ['dental.laboratory.create', { laboratoryId: id, body: { name: `Lab ${id.slice(-6)}`, active: true } }],
  ];
  return Array.from({ length: count }, (_, index) => {
    const id = crypto.randomUUID();
    const [kind, payload] = kinds[index % kinds.length](id);
    return client.operation(kind, payload, id);
  });
}

const service = await startDemoService();
const display = await startDisplay();
const profile = makeProfile();
let host;
try {
  const client = await anotherClient(service);
  const { tenantId, userId } = client;
  const operations = operationsFor(rows, client);
  for (let start = 0; start < operations.length; start += 100) await client.pushOperations(operations.slice(start, start + 100));

  host = await launchHost({ display: display.display, profile, extra: { N6_DESKTOP_API_ORIGIN: service.apiBase } });
  const { driver } = host;
  await waitFor(async () => (await driver.executeScript('return document.readyState')) === 'complete', { what: 'page' });
  await driver.executeScript(script);
  await driver.manage().setTimeouts({ script: 900000 });
  const result = await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__n6BootstrapBench(arguments[0]).then(done, (e) => done({ error: String(e) }));',
    { email: service.owner.email, password: service.owner.password, tenantId, userId },
  );
  if (result.error) throw new Error(result.error);
  const bootstrapRate = result.rows / (result.bootstrapMs / 1000);
  const rawRate = result.rows / (result.rawMs / 1000);
  console.log(`replica bootstrap benchmark: ${result.rows} rows (${rows} pushed) in the host window; replica ${result.state}`);
  console.log(`  bootstrapped from the service (sealed)  ${bootstrapRate.toFixed(0).padStart(8)} rows/s  (${result.bootstrapMs.toFixed(0)} ms)`);
  console.log(`  raw IndexedDB put of the same rows      ${rawRate.toFixed(0).padStart(8)} rows/s  (${result.rawMs.toFixed(0)} ms)`);
  console.log(`  ratio (time bootstrap / raw)            ${(result.bootstrapMs / result.rawMs).toFixed(2)}  (goal ≤ 1.5)`);
} finally {
  await host?.quit();
  await display.stop();
  profile.remove();
  await service.stop();
}
