/** Whether the scope still holds queued dental work that only the current push format can carry. */
import { isDentalKind, isDentalSafeQueueKind } from '../pending/operationKinds';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { queuedRecords } from './outboxRecords';

export async function hasDentalWorkToDrain(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<boolean> {
  const queued = await queuedRecords(db, scopeKey);
  return queued.some((record) => isDentalKind(record.kind) && !isDentalSafeQueueKind(record.kind));
}
