/**
 * The replica side of an offline write, made ready before its transaction: a row to put is sealed
 * beforehand (Web Crypto is asynchronous work an IndexedDB transaction does not wait for: it would
 * commit under the await), a row to remove is named by its key. Applying the changes is IndexedDB
 * work only, so it runs inside the transaction that puts the outbox row, and both are written or
 * neither is.
 */
import type { LocalDatabase } from '../localDatabase';
import type { DentalRow } from '../localRows';
import type { LocalScopeKey } from '../scopeKey';
import { buildReplicaRow, replicaRowKey, replicaTable, type DentalTable } from './replicaRows';

export type ReplicaChange = { kind: 'put'; table: DentalTable; row: DentalRow } | { kind: 'remove'; table: DentalTable; key: string };

/** Where the changes go: the replica of one scope (an offline write context is one). */
export interface ReplicaChangeTarget {
  scopeKey: LocalScopeKey;
  now?: () => Date;
}

/**
 * A provisional row (provisionalRows.ts): `provisional` true unless the payload says otherwise, and the
 * id of the operation that creates it, which the writer chooses before the write.
 */
export function sealedProvisionalPut(
  target: ReplicaChangeTarget,
  operationId: string,
  table: DentalTable,
  entityType: string,
  entityId: string,
  payload: Record<string, unknown>,
): Promise<ReplicaChange> {
  return sealedPut(target, table, entityType, entityId, { provisional: true, ...payload, _pendingOperationId: operationId });
}

/** The entity's whole record (tagged with its entity type), sealed, to be put in place of the stored one. */
export async function sealedPut(
  target: ReplicaChangeTarget,
  table: DentalTable,
  entityType: string,
  entityId: string,
  payload: Record<string, unknown>,
): Promise<ReplicaChange> {
  return { kind: 'put', table, row: await buildReplicaRow(target.scopeKey, table, entityType, entityId, payload, target.now?.() ?? new Date()) };
}

/** The removal of the entity's row. */
export function removal(target: ReplicaChangeTarget, table: DentalTable, entityId: string): ReplicaChange {
  return { kind: 'remove', table, key: replicaRowKey(target.scopeKey, entityId) };
}

/** The scopes that get a provisional row: their `dentalProvisionalRows` flag is set with it. */
function provisionalScopes(changes: readonly ReplicaChange[]): string[] {
  return [...new Set(changes.flatMap((change) => (change.kind === 'put' && typeof change.row._pendingOperationId === 'string' ? [change.row.scopeKey] : [])))];
}

/** The tables the changes write, each once (the scope metadata too when a provisional row is among them). */
export function replicaChangeTables(changes: readonly ReplicaChange[]): string[] {
  const tables: string[] = changes.map((change) => change.table);
  if (provisionalScopes(changes).length > 0) tables.push('scopeMeta');
  return [...new Set(tables)];
}

/** Applies the changes in order; IndexedDB work only, so it may run inside another transaction. */
export async function applyReplicaChanges(db: LocalDatabase, changes: readonly ReplicaChange[]): Promise<void> {
  for (const change of changes) {
    const table = replicaTable(db, change.table);
    if (change.kind === 'put') await table.put(change.row);
    else await table.delete(change.key);
  }
  for (const scopeKey of provisionalScopes(changes)) await db.scopeMeta.update(scopeKey, { dentalProvisionalRows: true });
}

/** Applies the changes in a transaction of their own (writes of online answers, which queue nothing). */
export async function writeReplicaChanges(db: LocalDatabase, changes: readonly ReplicaChange[]): Promise<void> {
  if (changes.length === 0) return;
  await db.transaction('rw', replicaChangeTables(changes), () => applyReplicaChanges(db, changes));
}
