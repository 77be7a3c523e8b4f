/**
 * Replica reads and writes of the offline writers: read an entity or fail with
 * the writer's code, and put or delete a whole replica row on its own (records
 * are decrypted, changed and sealed again whole). An offline write changes the
 * replica through `writeOffline` instead, in the transaction of its outbox row
 * (replicaChanges.ts). Entity ids are replica entity ids (see replicaRows.ts).
 */
import type { DentalOfflineWriteCode, DentalOfflineWriteContext } from './offlineWrite';
import { DentalOfflineWriteError } from './offlineWrite';
import { removal, sealedPut, writeReplicaChanges } from './replicaChanges';
import { readReplicaPayload, type DentalTable } from './replicaRows';

/** Where a row is written: the replica of one scope (an offline write context is one). */
export type ReplicaWriteTarget = Pick<DentalOfflineWriteContext, 'database' | 'scopeKey' | 'now'>;

/** The entity's decrypted record; a missing or deleted row fails with `code`. */
export async function readEntityOrFail(
  context: DentalOfflineWriteContext,
  table: DentalTable,
  entityId: string,
  code: DentalOfflineWriteCode,
): Promise<Record<string, unknown>> {
  const payload = await readReplicaPayload(context.database, context.scopeKey, table, entityId);
  if (payload === null) throw new DentalOfflineWriteError(code);
  return payload;
}

/** The entity's decrypted record, or null when it is missing or deleted. */
export function readEntity(context: DentalOfflineWriteContext, table: DentalTable, entityId: string): Promise<Record<string, unknown> | null> {
  return readReplicaPayload(context.database, context.scopeKey, table, entityId);
}

/** Writes the entity's whole record (tagged with its entity type) in place of the stored one. */
export async function upsertLocalEntity(
  context: ReplicaWriteTarget,
  table: DentalTable,
  entityType: string,
  entityId: string,
  payload: Record<string, unknown>,
): Promise<void> {
  await writeReplicaChanges(context.database, [await sealedPut(context, table, entityType, entityId, payload)]);
}

/** Deletes the entity's row. */
export async function removeLocalEntity(context: ReplicaWriteTarget, table: DentalTable, entityId: string): Promise<void> {
  await writeReplicaChanges(context.database, [removal(context, table, entityId)]);
}
