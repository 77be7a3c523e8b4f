/**
 * Dependencies between operations: an operation on an entity created offline,
 * or on an entity referring to one, waits for that creation (the service
 * answers "deferred" otherwise). The operations waited for are the scope's
 * pending records on the given entities whose kind creates the entity, or is
 * one of the extra kinds the writer names; oldest first.
 */
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { DENTAL_CREATE_KINDS, type DentalSyncOperationKind } from './operationKinds';
import { asPendingOperationRecord } from './pendingOperationRecord';

/** The ids of the scope's pending records on `entityIds` whose kind is one of `kinds`, by sequence number. */
export async function pendingOperationIdsFor(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  entityIds: readonly (string | null | undefined)[],
  kinds: ReadonlySet<string>,
): Promise<string[]> {
  const wanted = new Set(entityIds.filter((id): id is string => typeof id === 'string' && id !== ''));
  if (wanted.size === 0) return [];
  const rows = await db.pendingOperations.where('[scopeKey+status]').equals([scopeKey, 'pending']).toArray();
  return rows
    .map(asPendingOperationRecord)
    .filter((record) => typeof record.entityId === 'string' && wanted.has(record.entityId) && kinds.has(record.kind))
    .sort((a, b) => a.sequenceNumber - b.sequenceNumber)
    .map((record) => record.id);
}

/** The operations an offline write on `entityIds` must wait for (absent and empty ids are ignored). */
export function pendingCreateDependencies(
  context: { database: LocalDatabase; scopeKey: LocalScopeKey },
  entityIds: readonly (string | null | undefined)[],
  extraKinds: readonly DentalSyncOperationKind[] = [],
): Promise<string[]> {
  const kinds = new Set<string>([...DENTAL_CREATE_KINDS, ...extraKinds]);
  return pendingOperationIdsFor(context.database, context.scopeKey, entityIds, kinds);
}
