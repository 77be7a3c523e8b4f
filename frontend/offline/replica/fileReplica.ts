/**
 * The file metadata replica of one file type: every page written, then the
 * type's local rows that the service no longer has deleted, except those a
 * queued operation still refers to.
 */
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { replicaRowKey, replicaTable } from '../pending/replicaRows';
import type { BootstrapPage } from './replicaApi';
import { applyDentalBootstrapChunk, dentalTableForEntity, type DentalSyncFileEntityType } from './replicaStore';

export async function fetchFileReplica(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  type: DentalSyncFileEntityType,
  page: (entity: string, cursor: string | null) => Promise<BootstrapPage>,
  now: Date,
): Promise<void> {
  const queued = await db.pendingOperations.where('[scopeKey+status]').equals([scopeKey, 'pending']).toArray();
  const keep = new Set(queued.map((record) => record.entityId).filter((id): id is string => typeof id === 'string'));
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (;;) {
    const answer = await page(type, cursor);
    for (const row of answer.rows) if (typeof row.id === 'string') seen.add(row.id);
    await applyDentalBootstrapChunk(db, scopeKey, type, answer.rows, now);
    if (answer.done || answer.nextCursor === null || answer.nextCursor === cursor) break;
    cursor = answer.nextCursor;
  }
  const table = replicaTable(db, dentalTableForEntity(type));
  const unseen = (await table.where('scopeKey').equals(scopeKey).toArray())
    .map((row) => row.entityId)
    .filter((id) => !seen.has(id) && !keep.has(id))
    .map((id) => replicaRowKey(scopeKey, id));
  await table.bulkDelete(unseen);
}
