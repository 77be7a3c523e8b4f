/**
 * A patient deleted on this device leaves the replica at once: its row, and
 * every row of its records (tooth notes, appointments, visits, treatments,
 * payments, file metadata), in one transaction. Sealed rows are opened to find
 * their patient; file rows are found by their owner index.
 */
import { decryptRowPayload } from '../../../offline/keys/storageHelpers';
import type { LocalDatabase } from '../../../offline/localDatabase';
import { replicaRowKey, replicaTable, type DentalTable } from '../../../offline/pending/replicaRows';
import type { LocalScopeKey } from '../../../offline/scopeKey';

/** The patient's records, and the fields that name their patient. */
const PATIENT_RECORD_TABLES: readonly DentalTable[] = ['dentalToothNotes', 'dentalAppointments', 'dentalVisits', 'dentalTreatments', 'dentalPatientPayments'];
const PATIENT_FIELDS = ['patientPartyId', 'partyId'] as const;

function namesPatient(payload: unknown, partyId: string): boolean {
  if (payload === null || typeof payload !== 'object') return false;
  const record = payload as Record<string, unknown>;
  return PATIENT_FIELDS.some((field) => record[field] === partyId);
}

/** Removes the patient and its records from the scope's replica; returns how many rows went. */
export async function applyLocalPatientDeletion(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string): Promise<number> {
  // Rows are opened before the transaction: decryption is asynchronous work IndexedDB would not wait for.
  const doomed = await Promise.all(
    PATIENT_RECORD_TABLES.map(async (table) => {
      const rows = await replicaTable(db, table).where('scopeKey').equals(scopeKey).toArray();
      const payloads = await Promise.all(rows.map((row) => decryptRowPayload(scopeKey, row.payload).catch(() => null)));
      const keys = rows.filter((_row, index) => namesPatient(payloads[index], partyId)).map((row) => row.key);
      return { table, keys };
    }),
  );
  const tables = ['dentalPatients', 'dentalPatientFiles', ...PATIENT_RECORD_TABLES].map((table) => replicaTable(db, table as DentalTable));
  return db.transaction('rw', tables, async () => {
    let removed = 0;
    const patients = replicaTable(db, 'dentalPatients');
    const key = replicaRowKey(scopeKey, partyId);
    if (await patients.get(key)) {
      await patients.delete(key);
      removed += 1;
    }
    removed += await replicaTable(db, 'dentalPatientFiles').where('[scopeKey+partyId]').equals([scopeKey, partyId]).delete();
    for (const { table, keys } of doomed) {
      await replicaTable(db, table).bulkDelete(keys);
      removed += keys.length;
    }
    return removed;
  });
}
