/**
 * Provisional rows: replica rows an offline writer writes for entities whose
 * authoritative form only the service can compute (movements, treatments,
 * payments, expenses, laboratories, items). Each carries the id of the
 * operation that created it, and the scope's `dentalProvisionalRows` flag is
 * set when one is written. After a complete pull, rows whose operation has
 * left the outbox are deleted: the service's row has arrived in their place.
 */
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import type { DentalOfflineWriteContext } from './offlineWrite';
import { sealedProvisionalPut, writeReplicaChanges } from './replicaChanges';
import { DENTAL_ENTITY_TABLES, replicaTable } from './replicaRows';

export const PROVISIONAL_ROW_TABLES = [
  'dentalInventoryMovements',
  'dentalTreatments',
  'dentalPatientPayments',
  'dentalDoctorPayments',
  'dentalExpenses',
  'dentalLaboratories',
  'dentalInventoryItems',
] as const;

export type ProvisionalRowTable = (typeof PROVISIONAL_ROW_TABLES)[number];

/** The entity types whose tables may hold provisional rows: a clean-up changes what they show. */
export const PROVISIONAL_ENTITY_TYPES: readonly string[] = Object.entries(DENTAL_ENTITY_TABLES)
  .filter(([, table]) => (PROVISIONAL_ROW_TABLES as readonly string[]).includes(table))
  .map(([entityType]) => entityType);

/**
 * Writes a provisional row (`provisional` true unless the payload says
 * otherwise, `_pendingOperationId` the operation's id) and sets the scope's
 * flag, in one transaction. An offline writer instead passes the row, from
 * `sealedProvisionalPut` with the operation id it chose, to `writeOffline`,
 * so the row is written in the transaction of its operation.
 */
export async function writeProvisionalRow(
  context: DentalOfflineWriteContext,
  operationId: string,
  table: ProvisionalRowTable,
  entityType: string,
  entityId: string,
  payload: Record<string, unknown>,
): Promise<void> {
  await writeReplicaChanges(context.database, [await sealedProvisionalPut(context, operationId, table, entityType, entityId, payload)]);
}

/**
 * The clean-up after a complete pull: when the scope has provisional rows,
 * deletes every one whose operation is no longer in the outbox, keeps those
 * whose operation is, and clears the flag when none is kept. Returns the
 * number removed.
 */
export async function removeSettledProvisionalRows(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<number> {
  const tables = PROVISIONAL_ROW_TABLES.map((table) => db[table]);
  return db.transaction('rw', [db.scopeMeta, db.pendingOperations, ...tables], async () => {
    const meta = await db.scopeMeta.get(scopeKey);
    if (!meta?.dentalProvisionalRows) return 0;
    const queued = new Set(await db.pendingOperations.where('scopeKey').equals(scopeKey).primaryKeys());
    let removed = 0;
    let kept = 0;
    for (const table of PROVISIONAL_ROW_TABLES) {
      const provisional = await replicaTable(db, table)
        .where('scopeKey')
        .equals(scopeKey)
        .filter((row) => typeof row._pendingOperationId === 'string')
        .toArray();
      const settled = provisional.filter((row) => !queued.has(row._pendingOperationId as string)).map((row) => row.key);
      kept += provisional.length - settled.length;
      removed += settled.length;
      await replicaTable(db, table).bulkDelete(settled);
    }
    if (kept === 0) await db.scopeMeta.update(scopeKey, { dentalProvisionalRows: false });
    return removed;
  });
}
