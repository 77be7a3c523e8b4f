/**
 * Writing a new record to the outbox and reading a record's payload back.
 *
 * The payload is sealed before the write (Web Crypto is asynchronous and would
 * let an IndexedDB transaction end); then one read-write transaction over the
 * scope metadata and the outbox takes the next sequence number, issues the
 * clock stamp of a dental record, validates the record and puts it. Two
 * windows enqueueing at once therefore get distinct, increasing numbers and
 * stamps. Work that must stand or fall with the record (an offline write's
 * replica rows, sealed beforehand too) joins that transaction, after the put.
 */
import { KEY_NOT_ACTIVE_MESSAGE } from '../keys/activeKey';
import { ensureDeviceId } from '../deviceIdentity';
import type { LocalDatabase } from '../localDatabase';
import type { PendingOperationRow } from '../localRows';
import type { KeyValueStorage } from '../localStorageKeys';
import { defaultKeyValueStorage } from '../localStorageKeys';
import type { OperationPayloadCipher } from '../payloadCipher';
import type { LocalScopeKey } from '../scopeKey';
import { issueHlcStamp } from './hybridClock';
import { PendingOperationError } from './pendingOperationErrors';
import {
  PENDING_OPERATION_ENVELOPE_VERSION,
  PENDING_OPERATIONS_TABLE,
  PendingOperationRecordSchema,
  type OfflineOperationEnvelope,
  type PendingOperationRecord,
} from './pendingOperationRecord';

/** The entity fields and clock of a dental record; commercial records have none. */
export interface DentalRecordFields {
  entityType: string;
  entityId: string;
  dependsOn: readonly string[];
  baseFields?: readonly string[];
}

export interface NewPendingOperation {
  scopeKey: LocalScopeKey;
  operationId: string;
  kind: string;
  branchId: string;
  envelope: OfflineOperationEnvelope;
  /** The plain payload; it is sealed here. */
  payload: unknown;
  /** Fail, writing nothing, when the scope's key is not active; otherwise an inactive key stores the payload as given. */
  requireEncryption: boolean;
  dental: DentalRecordFields | null;
}

/**
 * IndexedDB work written in the record's transaction, after the record: it commits with the record
 * or fails with it. It may await IndexedDB requests only (anything else would let the transaction
 * commit early), so whatever it writes is sealed before.
 */
export interface SameTransactionWork {
  tables: readonly string[];
  run(): Promise<void>;
}

export interface PendingStoreEnvironment {
  cipher: OperationPayloadCipher;
  /** The local-storage mirror of the device id; the web view's local storage unless told. */
  storage?: KeyValueStorage | null;
  /** The local clock in milliseconds; `Date.now` unless told. */
  clockMs?: () => number;
}

function validationDetail(issues: readonly { path: readonly PropertyKey[]; message: string }[]): string {
  const first = issues[0];
  return first ? `${first.path.map(String).join('.') || 'record'} ${first.message}` : 'record';
}

export async function storeNewPendingOperation(
  db: LocalDatabase,
  operation: NewPendingOperation,
  environment: PendingStoreEnvironment,
  alongside: SameTransactionWork | null = null,
): Promise<PendingOperationRecord> {
  const { scopeKey, operationId: id, requireEncryption } = operation;
  const { cipher } = environment;
  const storage = environment.storage === undefined ? defaultKeyValueStorage() : environment.storage;
  const deviceId = await ensureDeviceId({ db, scopeKey, storage });
  if (requireEncryption && !cipher.hasActiveKey(scopeKey)) throw new Error(KEY_NOT_ACTIVE_MESSAGE);
  const payload = await cipher.encryptOperationPayload(scopeKey, operation.payload, PENDING_OPERATIONS_TABLE, id, requireEncryption);
  const clockMs = environment.clockMs ?? Date.now;

  const tables = [db.scopeMeta.name, db.pendingOperations.name, ...(alongside?.tables ?? [])];
  return db.transaction('rw', [...new Set(tables)], async () => {
    const meta = await db.scopeMeta.get(scopeKey);
    if (!meta) throw new PendingOperationError('HLC_SCOPE_META_MISSING');
    const sequenceNumber = (meta.nextSequenceNumber ?? 0) + 1;
    await db.scopeMeta.update(scopeKey, { nextSequenceNumber: sequenceNumber });
    const recordDeviceId = meta.deviceId ?? deviceId;
    const { dental } = operation;
    const candidate: Record<string, unknown> = {
      id,
      scopeKey,
      kind: operation.kind,
      envelope: operation.envelope,
      payload,
      status: 'pending',
      clientCreatedAt: operation.envelope.clientCreatedAt,
      retryCount: 0,
      salvagedAt: null,
      deviceId: recordDeviceId,
      sequenceNumber,
      idempotencyKey: id,
      branchId: operation.branchId,
      needsAttention: false,
      opVersion: PENDING_OPERATION_ENVELOPE_VERSION,
    };
    if (dental) {
      candidate.hlc = await issueHlcStamp(db, scopeKey, recordDeviceId, id, clockMs());
      candidate.dependsOn = [...dental.dependsOn];
      candidate.entityType = dental.entityType;
      candidate.entityId = dental.entityId;
      if (dental.baseFields !== undefined) candidate.baseFields = [...dental.baseFields];
    }
    Object.assign(candidate, { lastError: null, attemptAt: null, serverOutcome: null });
    const parsed = PendingOperationRecordSchema.safeParse(candidate);
    if (!parsed.success) throw new PendingOperationError('VALIDATION_ERROR', validationDetail(parsed.error.issues));
    // The candidate is stored rather than the parsed copy: it keeps the fields in the record format's order.
    await db.pendingOperations.put(candidate as PendingOperationRow);
    await alongside?.run();
    return candidate as PendingOperationRecord;
  });
}

/**
 * The plain payload of a record: version 2 payloads open only for their own
 * row, version 1 payloads with the scope's key, and payloads stored in the
 * clear come back as they are. A payload that cannot be opened (no active key,
 * another key, moved to another row) fails with "PENDING_PAYLOAD_UNREADABLE:"
 * and the record's id.
 */
export async function readPayload(cipher: Pick<OperationPayloadCipher, 'decryptOperationPayload'>, record: PendingOperationRecord): Promise<unknown> {
  try {
    return await cipher.decryptOperationPayload(record.scopeKey, record.payload, PENDING_OPERATIONS_TABLE, record.id);
  } catch (error) {
    throw new PendingOperationError('PENDING_PAYLOAD_UNREADABLE', record.id, { cause: error });
  }
}
