/**
 * Replaying the older online queue through the ordinary dental endpoints (the
 * path used without the sync engine, and when the service lacks the version 2
 * push). The queue is the scope's queued records of the five older-queue
 * kinds plus the older clients' "dental-pending:" documents.
 *
 * Only a real refusal (an answer 4xx other than 408, 425 and 429) counts
 * towards the retry limit: a mutation that the service refused eight times is
 * held for attention, while network failures, time-outs, throttling and
 * server errors leave it queued as it was for the next flush.
 */
import { isApiError } from '../../foundation/api/apiError';
import { classifyFailure } from '../../foundation/api/failureClass';
import { ensureDeviceId } from '../deviceIdentity';
import { keyModuleCipher } from '../keys/keyModuleCipher';
import type { LocalDatabase } from '../localDatabase';
import { defaultKeyValueStorage, type KeyValueStorage } from '../localStorageKeys';
import type { LocalScopeKey } from '../scopeKey';
import { webViewOffline } from '../runtime/webViewOffline';
import {
  legacyDocumentKey,
  legacyDocumentRecord,
  listLegacyPendingDocuments,
  rewriteLegacyDocument,
  type LegacyPendingDocument,
} from './legacyPendingDocuments';
import { isDentalSafeQueueKind, type DentalSafeQueueKind } from './operationKinds';
import { asPendingOperationRecord, type PendingOperationLastError, type PendingOperationRecord } from './pendingOperationRecord';
import { readPayload } from './pendingOperationStore';
import { protectDentalPendingOperationsForScope } from './protectPendingOperations';

/** Refusals after which a mutation is held for attention. */
export const SYNC_MAX_RETRY_ATTEMPTS = 8;

/** Client statuses that say "not now" rather than "no": they never count as refusals. */
const PASSING_CLIENT_STATUSES: ReadonlySet<number> = new Set([408, 425, 429]);

export interface DentalPendingMutation {
  origin: 'outbox' | 'document';
  /** For an outbox mutation the stored record; for a document, the document as a record (plain payload). */
  record: PendingOperationRecord;
  /** The cached document's id, for a document. */
  documentId: string | null;
}

export interface OlderQueueScope {
  database: LocalDatabase;
  scopeKey: LocalScopeKey;
  /** The local-storage mirror of the device id; the web view's local storage unless told. */
  storage?: KeyValueStorage | null;
}

function createdMs(record: PendingOperationRecord): number {
  const ms = Date.parse(record.clientCreatedAt);
  return Number.isFinite(ms) ? ms : Number.POSITIVE_INFINITY;
}

/**
 * The older queue of the scope, oldest first: queued outbox records of the
 * five kinds not held for attention (plaintext payloads are sealed first when
 * the key is active), and the waiting "dental-pending:" documents.
 */
export async function listDentalPendingMutations(scope: OlderQueueScope): Promise<DentalPendingMutation[]> {
  const { database: db, scopeKey } = scope;
  if (keyModuleCipher.hasActiveKey(scopeKey)) await protectDentalPendingOperationsForScope(db, scopeKey);
  const rows = await db.pendingOperations.where('[scopeKey+status]').equals([scopeKey, 'pending']).toArray();
  const mutations: DentalPendingMutation[] = rows
    .map(asPendingOperationRecord)
    .filter((record) => isDentalSafeQueueKind(record.kind) && record.needsAttention !== true)
    .map((record) => ({ origin: 'outbox', record, documentId: null }));

  const documents = await listLegacyPendingDocuments(db, scopeKey);
  if (documents.length > 0) {
    const storage = scope.storage === undefined ? defaultKeyValueStorage() : scope.storage;
    const deviceId = await ensureDeviceId({ db, scopeKey, storage });
    for (const entry of documents) {
      const key = legacyDocumentKey(entry);
      const record = legacyDocumentRecord(entry, scopeKey, { id: key, sequenceNumber: 1, deviceId });
      mutations.push({ origin: 'document', record, documentId: entry.row.documentId });
    }
  }
  return mutations.sort((a, b) => createdMs(a.record) - createdMs(b.record));
}

export interface DentalMutationReplay {
  kind: DentalSafeQueueKind;
  /** The stored payload (`tenantId` and the kind's fields). */
  payload: Record<string, unknown>;
  idempotencyKey: string;
}

/** Sends one mutation to the dental endpoint of its kind; fails with the API error of a failed call. */
export type DentalMutationRequest = (mutation: DentalMutationReplay) => Promise<unknown>;

export interface FlushDentalPendingMutationsOptions extends OlderQueueScope {
  request: DentalMutationRequest;
  /** True when the web view reports no network; the web view's own flag unless told. */
  isOffline?: () => boolean;
  now?: () => Date;
}

export interface DentalFlushResult {
  flushed: number;
  failed: number;
}

/** True for an answer that refuses the mutation itself, as opposed to a failure that may pass. */
export function isRefusal(error: unknown): boolean {
  return isApiError(error) && error.status >= 400 && error.status < 500 && !PASSING_CLIENT_STATUSES.has(error.status);
}

function lastErrorOf(error: unknown, now: Date): PendingOperationLastError {
  const { class: failureClass, code } = classifyFailure(error);
  return { class: failureClass, code: code.slice(0, 128) || 'ERROR', at: now.toISOString() };
}

/** The retry count and hold after a failure: only refusals count, and the eighth holds the mutation. */
function afterFailure<T extends { retryCount?: number; needsAttention?: boolean }>(current: T, refused: boolean, lastError: PendingOperationLastError): T {
  const retryCount = (current.retryCount ?? 0) + (refused ? 1 : 0);
  return { ...current, retryCount, needsAttention: current.needsAttention === true || retryCount >= SYNC_MAX_RETRY_ATTEMPTS, lastError };
}

async function recordFailure(db: LocalDatabase, scopeKey: LocalScopeKey, mutation: DentalPendingMutation, error: unknown, now: Date): Promise<void> {
  const refused = isRefusal(error);
  const lastError = lastErrorOf(error, now);
  if (mutation.origin === 'document' && mutation.documentId !== null) {
    await rewriteLegacyDocument(db, scopeKey, mutation.documentId, (document: LegacyPendingDocument) => afterFailure(document, refused, lastError));
    return;
  }
  await db.transaction('rw', db.pendingOperations, async () => {
    const stored = await db.pendingOperations.get(mutation.record.id);
    if (stored) await db.pendingOperations.put(afterFailure(stored as typeof stored & { retryCount?: number }, refused, lastError));
  });
}

async function recordSuccess(db: LocalDatabase, scopeKey: LocalScopeKey, mutation: DentalPendingMutation): Promise<void> {
  if (mutation.origin === 'document' && mutation.documentId !== null) {
    await rewriteLegacyDocument(db, scopeKey, mutation.documentId, (document) => ({ ...document, status: 'synced' }));
    return;
  }
  await db.pendingOperations.delete(mutation.record.id);
}

function asPayloadRecord(payload: unknown): Record<string, unknown> {
  return payload !== null && typeof payload === 'object' && !Array.isArray(payload) ? (payload as Record<string, unknown>) : {};
}

/**
 * Replays the older queue, oldest first; does nothing offline. A success
 * deletes the record (a document is rewritten as "synced"); a failure is
 * recorded on it as above. Returns how many were sent and how many failed.
 */
export async function flushDentalPendingMutations(options: FlushDentalPendingMutationsOptions): Promise<DentalFlushResult> {
  if ((options.isOffline ?? webViewOffline)()) return { flushed: 0, failed: 0 };
  const { database: db, scopeKey } = options;
  const now = options.now ?? (() => new Date());
  let flushed = 0;
  let failed = 0;
  for (const mutation of await listDentalPendingMutations(options)) {
    // A payload that does not open (the key is not active) is not the mutation's fault: it stays as it is.
    const payload = await readPayload(keyModuleCipher, mutation.record).catch(() => undefined);
    if (payload === undefined) {
      failed += 1;
      continue;
    }
    try {
      await options.request({
        kind: mutation.record.kind as DentalSafeQueueKind,
        payload: asPayloadRecord(payload),
        idempotencyKey: mutation.record.idempotencyKey,
      });
    } catch (error) {
      failed += 1;
      await recordFailure(db, scopeKey, mutation, error, now());
      continue;
    }
    await recordSuccess(db, scopeKey, mutation);
    flushed += 1;
  }
  return { flushed, failed };
}
