/**
 * Runs in the real host window (injected by run.mjs): seals and writes replica rows through the
 * local database, and writes the same rows in the clear with a raw IndexedDB bulk put, in the
 * same web view, and reports both timings.
 */
import { activateRawDek, clearActiveCryptoKey } from '../../frontend/offline/keys/activeKey';
import { createRandomDek } from '../../frontend/offline/keys/dataKey';
import { encryptPayload } from '../../frontend/offline/keys/payloadEnvelope';
import { createLocalDatabase } from '../../frontend/offline/localDatabase';
import { DENTAL_REPLICA_TABLES } from '../../frontend/offline/schemaHistory';
import { buildLocalScopeKey } from '../../frontend/offline/scopeKey';
import { rawBulkPut } from '../shared/rawBulkPut';

const SCOPE = buildLocalScopeKey('0190a000-0000-7000-8000-00000000000a', '0190b000-0000-7000-8000-00000000000a');
const TABLE = DENTAL_REPLICA_TABLES[0];
const BATCH = 1000;

interface BenchRow {
  key: string;
  scopeKey: string;
  entityId: string;
  payload: unknown;
  updatedAt: string;
}

function makeRows(count: number): BenchRow[] {
  const rows: BenchRow[] = [];
  for (let i = 0; i < count; i += 1) {
    const id = `patient-${i}`;
    rows.push({
      key: `${SCOPE}|${id}`,
      scopeKey: SCOPE,
      entityId: id,
      payload: { id, fullName: `مريض رقم ${i}`, phone: `0599${String(i).padStart(6, '0')}`, notes: 'x'.repeat(120), age: i % 90 },
      updatedAt: new Date(1_700_000_000_000 + i).toISOString(),
    });
  }
  return rows;
}

async function sealedThroughDatabase(rows: BenchRow[], name: string): Promise<number> {
  const db = createLocalDatabase(name);
  await db.open();
  await activateRawDek(SCOPE, (await createRandomDek()).raw);
  const started = performance.now();
  for (let i = 0; i < rows.length; i += BATCH) {
    const batch = rows.slice(i, i + BATCH);
    const sealed = await Promise.all(batch.map(async (row) => ({ ...row, payload: await encryptPayload(SCOPE, row.payload) })));
    await db[TABLE].bulkPut(sealed);
  }
  const elapsed = performance.now() - started;
  clearActiveCryptoKey();
  db.close();
  await indexedDB.deleteDatabase(name);
  return elapsed;
}

async function run(count: number): Promise<{ rows: number; sealedMs: number; rawMs: number }> {
  const rows = makeRows(count);
  const stamp = Date.now();
  // A short warm-up of both paths, then the measured runs.
  await rawBulkPut(rows.slice(0, 2000), `n6-bench-raw-warm-${stamp}`);
  await sealedThroughDatabase(rows.slice(0, 2000), `n6-bench-sealed-warm-${stamp}`);
  const rawMs = await rawBulkPut(rows, `n6-bench-raw-${stamp}`);
  const sealedMs = await sealedThroughDatabase(rows, `n6-bench-sealed-${stamp}`);
  return { rows: count, sealedMs, rawMs };
}

(window as unknown as { __n6SealBench: typeof run }).__n6SealBench = run;
