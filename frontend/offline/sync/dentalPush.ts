/**
 * Pushes queued dental records (and the older bridge's items) in batches and
 * applies each per-operation answer: delete on acceptance, queue again on a
 * deferral, hold for attention on a refusal or conflict.
 */
import type { FailureClass } from '../../foundation/api/failureClass';
import { observeServerTime } from '../pending/hybridClock';
import type { PendingOperationRecord } from '../pending/pendingOperationRecord';
import { buildDentalWireOperation, type DentalWireOperation } from '../pending/wireOperation';
import { recordOfflineEvent } from './offlineTelemetry';
import { clearAttempts, deferRecord, holdForAttention, markInFlight, removeRecord, type OutboxRecord } from './outboxRecords';
import { batches, errorAt, type BridgeItem, type LegacyBridge, type PushRound } from './pushContext';
import type { DentalPushResult } from './syncAnswers';
import { SYNC_PUSH_BATCH_SIZE } from './syncConstants';
import { classifySyncError, isUnsupportedApiVersion } from './syncErrors';

export const UPLOAD_PENDING = 'UPLOAD_PENDING';
export const DEPENDENCY_PENDING = 'DEPENDENCY_PENDING';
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

async function holdItem(round: PushRound, item: PushItem, outcome: 'conflicted' | 'rejected' | null, failure: { class: FailureClass; code: string }) {
  const lastError = errorAt(round, failure);
  if (item.target.kind === 'bridge') await bridgeOf(round).settle(item.target.item, 'attention', lastError);
  else await holdForAttention(round.env.database, item.record.id, outcome, lastError);
  round.tally.preserved += 1;
}

function bridgeOf(round: PushRound): LegacyBridge {
  if (!round.bridge) throw new Error('A bridge item was pushed without its bridge');
  return round.bridge;
}

async function deferItem(round: PushRound, item: PushItem, failure: { class: FailureClass; code: string }, byEvent: boolean) {
  if (item.target.kind === 'outbox') await clearAttempts(round.env.database, [item.record.id], errorAt(round, failure));
  round.tally.deferred += 1;
  if (byEvent) round.tally.eventDeferred += 1;
}

function permissionLike(code: string): boolean {
  return ['PERMISSION', 'FORBIDDEN', 'MISMATCH'].some((word) => code.includes(word));
}

export async function applyDentalResult(round: PushRound, item: PushItem, result: DentalPushResult): Promise<void> {
  const db = round.env.database;
  const original = result.originalOutcome ?? null;
  if (result.outcome === 'accepted' || (result.outcome === 'duplicate' && (original === null || original === 'accepted'))) {
    if (item.target.kind === 'bridge') await bridgeOf(round).settle(item.target.item, 'synced');
    else await removeRecord(db, item.record.id);
    round.tally.accepted += 1;
    return;
  }
  if (result.outcome === 'deferred') {
    const code = result.code || DEPENDENCY_PENDING;
    recordOfflineEvent('push_deferred', code);
    if (item.target.kind === 'outbox') await deferRecord(db, item.record.id, errorAt(round, { class: 'deferred', code }));
    round.tally.deferred += 1;
    return;
  }
  if (result.outcome === 'conflicted' || original === 'conflicted') {
    const code = result.code || result.conflictState || 'CONFLICTED';
    recordOfflineEvent('push_conflict', code);
    await holdItem(round, item, 'conflicted', { class: 'conflict', code });
    return;
  }
  const code = result.code || 'REJECTED';
  recordOfflineEvent('push_failed', code);
  await holdItem(round, item, 'rejected', { class: permissionLike(code) ? 'permission' : 'validation', code });
}

async function openItems(round: PushRound, records: readonly OutboxRecord[], bridgeItems: readonly BridgeItem[]): Promise<PushItem[]> {
  const items: PushItem[] = [];
  for (const record of records) {
    try {
      items.push({ record, payload: await round.env.openPayload(record), target: { kind: 'outbox' } });
    } catch {
      round.tally.unlockRequired += 1;
    }
  }
  for (const item of bridgeItems) items.push({ record: item.record, payload: item.payload, target: { kind: 'bridge', item } });
  return items;
}

/** Builds the wire operations of a batch; items that cannot go now are deferred or held here. */
async function buildBatch(round: PushRound, batch: readonly PushItem[]): Promise<BuiltItem[]> {
  const built: BuiltItem[] = [];
  for (const item of batch) {
    const uploadId = round.env.uploads?.linkObjectId(item.record, item.payload) ?? null;
    if (uploadId !== null && round.heldUploads.has(uploadId)) {
      await deferItem(round, item, { class: 'deferred', code: UPLOAD_PENDING }, true);
      continue;
    }
    if ((item.record.dependsOn ?? []).some((id) => round.heldIds.has(id))) {
      await deferItem(round, item, { class: 'deferred', code: DEPENDENCY_HELD }, true);
      continue;
    }
    const result = buildDentalWireOperation(item.record as unknown as PendingOperationRecord, item.payload, round.wire);
    if (result.ok) built.push({ ...item, operation: result.operation, uploadId });
    else if (result.retryable) await deferItem(round, item, { class: 'validation', code: result.code }, false);
    else await holdItem(round, item, null, { class: 'validation', code: result.code });
  }
  return built;
}

/** Pushes one batch; answers false when the older flush took over for the rest of the cycle. */
async function pushBatch(round: PushRound, built: readonly BuiltItem[]): Promise<boolean> {
  const db = round.env.database;
  const ids = outboxIds(built);
  await markInFlight(db, ids, round.env.now());
  let answer;
  try {
    answer = await round.env.transport.pushDental({ deviceId: round.deviceId, operations: built.map((item) => item.operation) });
  } catch (error) {
    const classified = classifySyncError(error);
    await clearAttempts(db, ids, errorAt(round, { class: classified.class, code: classified.code }));
    if (isUnsupportedApiVersion(error) && round.env.legacyDentalFlush) {
      recordOfflineEvent('legacy_rest_replay_used');
      await round.env.legacyDentalFlush();
      round.tally.dentalFellBack = true;
      return false;
    }
    throw error;
  }
  await observeServerTime(db, round.env.scopeKey, answer.serverTime);
  const byId = new Map(built.map((item) => [item.operation.operationId, item]));
  const answered = new Set<string>();
  for (const result of answer.results) {
    const item = byId.get(result.operationId);
    if (!item || answered.has(result.operationId)) continue;
    answered.add(result.operationId);
    await applyDentalResult(round, item, result);
    if (result.outcome === 'accepted' && item.uploadId !== null) {
      await round.env.uploads?.release(item.uploadId).catch(() => undefined);
    }
  }
  await clearAttempts(
    db,
    built.filter((item) => item.target.kind === 'outbox' && !answered.has(item.operation.operationId)).map((item) => item.record.id),
  );
  return true;
}

export async function pushDentalRecords(round: PushRound, records: readonly OutboxRecord[], bridgeItems: readonly BridgeItem[]): Promise<void> {
  const items = await openItems(round, records, bridgeItems);
  for (const batch of batches(items, SYNC_PUSH_BATCH_SIZE)) {
    const built = await buildBatch(round, batch);
    if (built.length === 0) continue;
    if (!(await pushBatch(round, built))) return;
  }
}
