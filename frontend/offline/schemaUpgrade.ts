/**
 * One upgrade step of the local database: copies of every pending operation
 * go to `migrationRecovery` first, so an upgrade that goes wrong can never
 * lose the outbox; then the step's back-fills run.
 */
import type { Transaction } from 'dexie';
import type { MigrationRecoveryRow, PendingOperationRow } from './localRows';
import type { SchemaVersion, TableBackfill } from './schemaHistory';

export async function preservePendingOperations(tx: Transaction, migrationVersion: number, preservedAt: string): Promise<number> {
  const operations: PendingOperationRow[] = await tx.table('pendingOperations').toArray();
  if (operations.length === 0) return 0;
  const copies: MigrationRecoveryRow[] = operations.map((operation) => ({
    scopeKey: operation.scopeKey,
    migrationVersion,
    operation,
    preservedAt,
  }));
  await tx.table('migrationRecovery').bulkAdd(copies);
  return copies.length;
}

/** Sets each back-filled field only on rows that lack it. */
export async function applyBackfill(tx: Transaction, backfill: TableBackfill): Promise<void> {
  const fields = Object.entries(backfill.fields);
  await tx
    .table(backfill.table)
    .toCollection()
    .modify((row: Record<string, unknown>) => {
      for (const [field, valueOf] of fields) {
        if (row[field] === undefined) row[field] = valueOf(row);
      }
    });
}

export async function runUpgradeStep(tx: Transaction, step: SchemaVersion, now: () => Date = () => new Date()): Promise<void> {
  await preservePendingOperations(tx, step.version, now().toISOString());
  for (const backfill of step.backfills) await applyBackfill(tx, backfill);
}
