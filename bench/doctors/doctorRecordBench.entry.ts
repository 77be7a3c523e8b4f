/**
 * Runs in the real host window (injected by run.mjs): a replica of ten doctors, their payments and
 * TREATMENTS sealed treatments (each with one doctor's allocation) is written to a local database
 * of its own; then, per doctor, the doctor's record is read as the record screen reads it offline
 * (the doctor, the financial summary and the work history, from the sealed rows) and timed against
 * opening the same treatment rows raw (read and decrypt every row, nothing else), in the same web
 * view and the same run.
 */
import { activateRawDek, clearActiveCryptoKey } from '../../frontend/offline/keys/activeKey';
import { createRandomDek } from '../../frontend/offline/keys/dataKey';
import { decryptRowPayload } from '../../frontend/offline/keys/storageHelpers';
import { createLocalDatabase, type LocalDatabase } from '../../frontend/offline/localDatabase';
import { buildReplicaRow, replicaTable, type DentalTable } from '../../frontend/offline/pending/replicaRows';
import { buildLocalScopeKey } from '../../frontend/offline/scopeKey';
import { readLocalDoctor } from '../../frontend/dental/doctors/data/doctorLocal';

const SCOPE = buildLocalScopeKey('0190a000-0000-7000-8000-00000000000a', '0190b000-0000-7000-8000-00000000000d');
const DOCTORS = 10;
const BATCH = 1000;
const MONEY = { currency: 'ILS' as const, rates: { USD: '3.5', JOD: '5' } };

const doctorId = (index: number) => `0190d000-0000-7000-8000-${String(index).padStart(12, '0')}`;
const patientId = (index: number) => `0190e000-0000-7000-8000-${String(index).padStart(12, '0')}`;

async function put(db: LocalDatabase, table: DentalTable, entityType: string, rows: Record<string, unknown>[]): Promise<void> {
  const now = new Date();
  for (let start = 0; start < rows.length; start += BATCH) {
    const sealed = await Promise.all(rows.slice(start, start + BATCH).map((row) => buildReplicaRow(SCOPE, table, entityType, String(row.id ?? row.partyId), row, now)));
    await replicaTable(db, table).bulkPut(sealed);
  }
}

async function fill(db: LocalDatabase, treatments: number): Promise<void> {
  const doctors = Array.from({ length: DOCTORS }, (_, index) => ({ partyId: doctorId(index), name: `طبيب ${index}`, status: 'active', defaultCommissionPercent: 30, schedule: [], services: [] }));
  const patients = Array.from({ length: 500 }, (_, index) => ({ partyId: patientId(index), name: `مريض ${index}`, phone: null, age: 30 }));
  const rows = Array.from({ length: treatments }, (_, index) => {
    const price = 10_000 + (index % 50) * 500;
    return {
      id: `0190f000-0000-7000-8000-${String(index).padStart(12, '0')}`,
      partyId: patientId(index % patients.length),
      toothIds: [11 + (index % 8)],
      treatmentId: 'filling',
      treatmentNameEn: 'Filling',
      treatmentNameAr: 'حشوة',
      treatmentPriceMinor: price,
      currency: index % 10 === 0 ? 'USD' : 'ILS',
      totalMaterialCostMinor: 500,
      doctorAllocations: [{ id: `a-${index}`, doctorPartyId: doctorId(index % DOCTORS), doctorName: `طبيب ${index % DOCTORS}`, commissionPercent: 30, commissionBasis: 'gross', doctorEarnedMinor: Math.round(price * 0.3) }],
      createdAt: new Date(1_700_000_000_000 + index * 60_000).toISOString(),
    };
  });
  const payments = Array.from({ length: DOCTORS * 20 }, (_, index) => ({ id: `p-${index}`, partyId: doctorId(index % DOCTORS), amountMinor: 5_000, currency: 'ILS', paidAt: new Date(1_700_000_000_000 + index).toISOString(), reversedAt: null }));
  await put(db, 'dentalDoctors', 'doctor', doctors);
  await put(db, 'dentalPatients', 'patient', patients);
  await put(db, 'dentalTreatments', 'treatment', rows);
  await put(db, 'dentalDoctorPayments', 'doctor_payment', payments);
}

async function rawOpen(db: LocalDatabase): Promise<number> {
  const rows = await replicaTable(db, 'dentalTreatments').where('scopeKey').equals(SCOPE).toArray();
  const payloads = await Promise.all(rows.map((row) => decryptRowPayload(SCOPE, row.payload)));
  return payloads.length;
}

async function run(treatments: number): Promise<{ treatments: number; recordMs: number[]; rawMs: number[]; entries: number }> {
  const name = `n6-bench-doctors-${Date.now()}`;
  const db = createLocalDatabase(name);
  await db.open();
  await activateRawDek(SCOPE, (await createRandomDek()).raw);
  try {
    await fill(db, treatments);
    await rawOpen(db);
    await readLocalDoctor(db, SCOPE, doctorId(0), MONEY);
    const recordMs: number[] = [];
    const rawMs: number[] = [];
    let entries = 0;
    for (let index = 0; index < DOCTORS; index += 1) {
      let started = performance.now();
      const doctor = await readLocalDoctor(db, SCOPE, doctorId(index), MONEY);
      recordMs.push(performance.now() - started);
      entries = doctor?.workHistory.length ?? 0;
      if (!doctor?.financialSummary || entries === 0) throw new Error('the doctor record read nothing');
      started = performance.now();
      await rawOpen(db);
      rawMs.push(performance.now() - started);
    }
    return { treatments, recordMs, rawMs, entries };
  } finally {
    clearActiveCryptoKey();
    db.close();
    await indexedDB.deleteDatabase(name);
  }
}

(window as unknown as { __n6DoctorBench: typeof run }).__n6DoctorBench = run;
