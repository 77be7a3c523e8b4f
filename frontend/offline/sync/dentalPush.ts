/**
 * Pushes queued dental records (and the older bridge's items) in batches and
 * applies each per-operation answer: delete on acceptance, queue again on a
 * deferral, hold for attention on a refusal or conflict.
 */
import type { FailureClass } from '../../foundation/api/failureClass';
import { errorCode } from '../../foundation/contract/errorCodeContract';
import { observeServerTime } from '../pending/hybridClock';
import type { PendingOperationRecord } from '../pending/pendingOperationRecord';
import { buildDentalWireOperation, type DentalWireOperation } from '../pending/wireOperation';
import { recordOfflineEvent } from './offlineTelemetry';
import { clearAttempts, markInFlight, OutboxSettlement, type OutboxRecord } from './outboxRecords';
import { batches, errorAt, type BridgeItem, type LegacyBridge, type PushRound } from './pushContext';
import type { DentalPushAnswer, DentalPushResult } from './syncAnswers';
import { SYNC_PUSH_BATCH_SIZE } from './syncConstants';
import { classifySyncError, isUnsupportedApiVersion } from './syncErrors';

export const UPLOAD_PENDING = 'UPLOAD_PENDING';
export const DEPENDENCY_PENDING = errorCode('DEPENDENCY_PENDING');
/** A dependency is held for attention on this device: only a person's decision moves it. */
export const DEPENDENCY_HELD = 'DEPENDENCY_HELD';

type Target = { kind: 'outbox' } | { kind: 'bridge'; item: BridgeItem };

interface PushItem {
  record: OutboxRecord;
  payload: unknown;
  target: Target;
}

interface BuiltItem extends PushItem {
  operation: DentalWireOperation;
  uploadId: string | null;
}

function outboxIds(items: readonly PushItem[]): string[] {
  return items.filter((item) => item.target.kind === 'outbox').map((item) => item.record.id);
}

async function holdItem(
  round: PushRound,
  settlement: OutboxSettlement,
  item: PushItem,
  outcome: 'conflicted' | 'rejected' | null,
  failure: { class: FailureClass; code: string },
) {
  const lastError = errorAt(round, failure);
  if (item.target.kind === 'bridge') await bridgeOf(round).settle(item.target.item, 'attention', lastError);
  else settlement.hold(item.record.id, outcome, lastError);
  round.tally.preserved += 1;
}

function bridgeOf(round: PushRound): LegacyBridge {
  if (!round.bridge) throw new Error('A bridge item was pushed without its bridge');
  return round.bridge;
}

function deferItem(round: PushRound, settlement: OutboxSettlement, item: PushItem, failure: { class: FailureClass; code: string }, byEvent: boolean) {
  if (item.target.kind === 'outbox') settlement.clearAttempt(item.record.id, errorAt(round, failure));
  round.tally.deferred += 1;
  if (byEvent) round.tally.eventDeferred += 1;
}

function permissionLike(code: string): boolean {
  return ['PERMISSION', 'FORBIDDEN', 'MISMATCH'].some((word) => code.includes(word));
}

export async function applyDentalResult(round: PushRound, settlement: OutboxSettlement, item: PushItem, result: DentalPushResult): Promise<void> {
  const original = result.originalOutcome ?? null;
  if (result.outcome === 'accepted' || (result.outcome === 'duplicate' && (original === null || original === 'accepted'))) {
    if (item.target.kind === 'bridge') await bridgeOf(round).settle(item.target.item, 'synced');
    else settlement.remove(item.record.id);
    round.tally.accepted += 1;
    return;
  }
  if (result.outcome === 'deferred') {
    const code = result.code || DEPENDENCY_PENDING;
    recordOfflineEvent('push_deferred', code);
    if (item.target.kind === 'outbox') settlement.defer(item.record.id, errorAt(round, { class: 'deferred', code }));
    round.tally.deferred += 1;
    return;
  }
  if (result.outcome === 'conflicted' || original === 'conflicted') {
    const code = result.code || result.conflictState || 'CONFLICTED';
    recordOfflineEvent('push_conflict', code);
    await holdItem(round, settlement, item, 'conflicted', { class: 'conflict', code });
    return;
  }
  const code = result.code || 'REJECTED';
  recordOfflineEvent('push_failed', code);
  await holdItem(round, settlement, item, 'rejected', { class: permissionLike(code) ? 'permission' : 'validation', code });
}

/** Opens the payloads of a batch together; one that cannot be opened counts towards the unlock and is skipped. */
async function openRecords(round: PushRound, records: readonly OutboxRecord[]): Promise<PushItem[]> {
  const opened = await Promise.all(
    records.map(async (record) => {
      try {
        return { record, payload: await round.env.openPayload(record), target: { kind: 'outbox' } as const };
      } catch {
        round.tally.unlockRequired += 1;
        return null;
      }
    }),
  );
  return opened.filter((item): item is NonNullable<typeof item> => item !== null);
}

/** Builds the wire operations of a batch; items that cannot go now are deferred or held here. */
async function buildBatch(round: PushRound, batch: readonly PushItem[]): Promise<BuiltItem[]> {
  const built: BuiltItem[] = [];
  const settlement = new OutboxSettlement();
  for (const item of batch) {
    const uploadId = round.env.uploads?.linkObjectId(item.record, item.payload) ?? null;
    if (uploadId !== null && round.heldUploads.has(uploadId)) {
      deferItem(round, settlement, item, { class: 'deferred', code: UPLOAD_PENDING }, true);
      continue;
    }
    if ((item.record.dependsOn ?? []).some((id) => round.heldIds.has(id))) {
      deferItem(round, settlement, item, { class: 'deferred', code: DEPENDENCY_HELD }, true);
      continue;
    }
    const result = buildDentalWireOperation(item.record as unknown as PendingOperationRecord, item.payload, round.wire);
    if (result.ok) built.push({ ...item, operation: result.operation, uploadId });
    else if (result.retryable) deferItem(round, settlement, item, { class: 'validation', code: result.code }, false);
    else await holdItem(round, settlement, item, null, { class: 'validation', code: result.code });
  }
  await settlement.write(round.env.database);
  return built;
}

/**
 * Marks and pushes one batch; answers null when the older flush took over for
 * the rest of the cycle. The mark is written while the request travels; the
 * answer is applied only after the mark is down, so it never lands on top.
 */
async function sendBatch(round: PushRound, built: readonly BuiltItem[]): Promise<DentalPushAnswer | null> {
  const db = round.env.database;
  const ids = outboxIds(built);
  const marked = markInFlight(db, ids, round.env.now());
  try {
    const [, answer] = await Promise.all([marked, round.env.transport.pushDental({ deviceId: round.deviceId, operations: built.map((item) => item.operation) })]);
    return answer;
  } catch (error) {
    await marked.catch(() => undefined);
    const classified = classifySyncError(error);
    await clearAttempts(db, ids, errorAt(round, { class: classified.class, code: classified.code }));
    if (isUnsupportedApiVersion(error) && round.env.legacyDentalFlush) {
      recordOfflineEvent('legacy_rest_replay_used');
      await round.env.legacyDentalFlush();
      round.tally.dentalFellBack = true;
      return null;
    }
    throw error;
  }
}

/** Applies a batch's answer to the outbox in one transaction, and advances the clock from the service's time. */
async function settleBatch(round: PushRound, built: readonly BuiltItem[], answer: DentalPushAnswer): Promise<void> {
  const db = round.env.database;
  await observeServerTime(db, round.env.scopeKey, answer.serverTime);
  const byId = new Map(built.map((item) => [item.operation.operationId, item]));
  const answered = new Set<string>();
  const settlement = new OutboxSettlement();
  const released: string[] = [];
  for (const result of answer.results) {
    const item = byId.get(result.operationId);
    if (!item || answered.has(result.operationId)) continue;
    answered.add(result.operationId);
    await applyDentalResult(round, settlement, item, result);
    if (result.outcome === 'accepted' && item.uploadId !== null) released.push(item.uploadId);
  }
  for (const item of built) {
    if (item.target.kind === 'outbox' && !answered.has(item.operation.operationId)) settlement.clearAttempt(item.record.id);
  }
  await settlement.write(db);
  for (const uploadId of released) await round.env.uploads?.release(uploadId).catch(() => undefined);
}

/**
 * Pushes the records in batches, one request at a time and in order (a batch
 * goes only after the previous one was answered). Opening and building the
 * next batch, and writing the previous batch's answer, run while a request is
 * on the network; every started step is awaited before this returns.
 */
export async function pushDentalRecords(round: PushRound, records: readonly OutboxRecord[], bridgeItems: readonly BridgeItem[]): Promise<void> {
  type Entry = { stored: OutboxRecord } | { bridged: PushItem };
  const entries: Entry[] = [
    ...records.map((stored) => ({ stored })),
    ...bridgeItems.map((item) => ({ bridged: { record: item.record, payload: item.payload, target: { kind: 'bridge' as const, item } } })),
  ];
  const groups = batches(entries, SYNC_PUSH_BATCH_SIZE);
  const prepare = async (group: readonly Entry[]) => {
    const stored = group.flatMap((entry) => ('stored' in entry ? [entry.stored] : []));
    const bridged = group.flatMap((entry) => ('bridged' in entry ? [entry.bridged] : []));
    return buildBatch(round, [...(await openRecords(round, stored)), ...bridged]);
  };
  const started: Promise<unknown>[] = [];
  const track = <T>(promise: Promise<T>): Promise<T> => {
    started.push(promise.catch(() => undefined));
    return promise;
  };
  const settlements: Promise<void>[] = [];
  try {
    let next = groups.length > 0 ? track(prepare(groups[0]!)) : null;
    for (let index = 0; next !== null; index += 1) {
      const built = await next;
      next = index + 1 < groups.length ? track(prepare(groups[index + 1]!)) : null;
      if (built.length === 0) continue;
      const answer = await sendBatch(round, built);
      if (answer === null) break;
      settlements.push(track(settleBatch(round, built, answer)));
    }
  } finally {
    await Promise.all(started);
  }
  await Promise.all(settlements);
}
