/**
 * Rows that older versions stored in the clear are sealed in place. Rows are sealed outside the
 * write (Web Crypto is asynchronous and would let an IndexedDB transaction end), then written
 * back in one transaction only where the stored row is still the same plaintext row: a row
 * written meanwhile is never overwritten.
 */
import type { Table } from 'dexie';
import type { LocalDatabase } from '../localDatabase';
import type { DentalRow } from '../localRows';
import { DENTAL_FILE_TABLES, DENTAL_REPLICA_TABLES } from '../schemaHistory';
import type { LocalScopeKey } from '../scopeKey';
import { requireCrypto } from './storageHelpers';
import { encryptPayload, isEncryptedPayload } from './payloadEnvelope';

const DENTAL_TABLES = [...DENTAL_REPLICA_TABLES, ...DENTAL_FILE_TABLES] as const;

/** Seals every plaintext dental row of the scope; returns how many were sealed. */
export async function protectDentalReplicaForScope(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<number> {
  requireCrypto(scopeKey);
  const sealed: { table: (typeof DENTAL_TABLES)[number]; row: DentalRow }[] = [];
  for (const table of DENTAL_TABLES) {
    const plain = await db[table]
      .where('scopeKey')
      .equals(scopeKey)
      .filter((row) => !isEncryptedPayload(row.payload))
      .toArray();
    for (const row of plain) sealed.push({ table, row: { ...row, payload: await encryptPayload(scopeKey, row.payload) } });
  }
  if (sealed.length === 0) return 0;
  let written = 0;
  await db.transaction('rw', DENTAL_TABLES.map((table) => db[table]), async () => {
    for (const { table, row } of sealed) {
      // File rows are dental rows with a party id; the row is put back whole.
      const target = db[table] as unknown as Table<DentalRow, string>;
      const stored = await target.get(row.key);
      if (!stored || stored.updatedAt !== row.updatedAt || isEncryptedPayload(stored.payload)) continue;
      await target.put(row);
      written += 1;
    }
  });
  return written;
}
