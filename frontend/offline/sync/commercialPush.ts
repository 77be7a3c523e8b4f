/** Pushes the queued commercial records (sales, stock movements) in batches and settles each answer. */
import { buildCommercialWireOperation } from '../pending/wireOperation';
import type { PendingOperationRecord } from '../pending/pendingOperationRecord';
import { clearAttempts, markInFlight, OutboxSettlement, type OutboxRecord } from './outboxRecords';
import { batches, errorAt, type PushRound } from './pushContext';
import { SYNC_PUSH_BATCH_SIZE } from './syncConstants';
import { classifySyncError } from './syncErrors';
import type { CommercialPushResult } from './syncAnswers';

function settle(round: PushRound, settlement: OutboxSettlement, result: CommercialPushResult): void {
  if (result.outcome === 'accepted' || result.outcome === 'duplicate') {
    settlement.remove(result.operationId);
    round.tally.accepted += 1;
  } else if (result.outcome === 'conflicted') {
    settlement.hold(result.operationId, 'conflicted', errorAt(round, { class: 'conflict', code: result.conflictState ?? 'CONFLICTED' }));
    round.tally.preserved += 1;
  } else {
    settlement.hold(result.operationId, 'rejected', errorAt(round, { class: 'validation', code: 'REJECTED' }));
    round.tally.preserved += 1;
  }
}

export async function pushCommercialRecords(round: PushRound, records: readonly OutboxRecord[]): Promise<void> {
  const db = round.env.database;
  for (const batch of batches(records, SYNC_PUSH_BATCH_SIZE)) {
    const operations = [];
    const ids: string[] = [];
    for (const record of batch) {
      let payload: unknown;
      try {
        payload = await round.env.openPayload(record);
      } catch {
        round.tally.unlockRequired += 1;
        continue;
      }
      operations.push(buildCommercialWireOperation(record as unknown as PendingOperationRecord, payload, round.wire));
      ids.push(record.id);
    }
    if (operations.length === 0) continue;
    await markInFlight(db, ids, round.env.now());
    let answer;
    try {
      answer = await round.env.transport.pushCommercial({ deviceId: round.deviceId, operations });
    } catch (error) {
      const classified = classifySyncError(error);
      await clearAttempts(db, ids, errorAt(round, { class: classified.class, code: classified.code }));
      throw error;
    }
    const inBatch = new Set(ids);
    const answered = new Set<string>();
    const settlement = new OutboxSettlement();
    for (const result of answer.results) {
      if (!inBatch.has(result.operationId) || answered.has(result.operationId)) continue;
      answered.add(result.operationId);
      settle(round, settlement, result);
    }
    for (const id of ids) if (!answered.has(id)) settlement.clearAttempt(id);
    await settlement.write(db);
  }
}
