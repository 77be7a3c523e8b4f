/**
 * Pending patient edits of even older clients, kept as cached documents whose
 * id begins "dental-pending:". Such a document holds `kind`
 * "dental.patient.update", `status` ("pending" until replayed, then
 * "synced"), the mutation `payload` (`tenantId`, `partyId`, `body`), and
 * optionally its own `id`, `clientCreatedAt`, `retryCount`, `needsAttention`
 * and `lastError`. Documents in another shape are left untouched.
 *
 * Pushed through the sync engine, a document needs an operation id and a
 * sequence number of its own. Both are given once, the first time the
 * document is listed, and stored beside it (`bridgeOperationId`,
 * `bridgeSequenceNumber`): a push whose answer was lost is sent again under
 * the same id, so the service recognises it instead of applying it twice.
 */
import { z } from 'zod';
import { OperationLastErrorSchema } from '../../foundation/api/failureClass';
import { cachedDocumentKey } from '../referenceData';
import { PLACEHOLDER_BRANCH_ID } from '../fixedIds';
import { decryptRowPayload, encryptIfPossible } from '../keys/storageHelpers';
import type { LocalDatabase } from '../localDatabase';
import type { CachedDocumentRow } from '../localRows';
import type { LocalScopeKey } from '../scopeKey';
import { createUuidV7 } from '../uuidV7';
import { localOperationEnvelope } from './offlineWrite';
import { PENDING_OPERATION_ENVELOPE_VERSION, type PendingOperationRecord } from './pendingOperationRecord';

export const LEGACY_PENDING_DOCUMENT_PREFIX = 'dental-pending:';
const LEGACY_KIND = 'dental.patient.update';

export const LegacyPendingDocumentSchema = z.looseObject({
  id: z.string().min(1).optional(),
  kind: z.string(),
  status: z.string(),
  payload: z.record(z.string(), z.unknown()),
  clientCreatedAt: z.string().optional(),
  retryCount: z.number().int().min(0).optional(),
  needsAttention: z.boolean().optional(),
  lastError: OperationLastErrorSchema.nullable().optional(),
});

export type LegacyPendingDocument = z.infer<typeof LegacyPendingDocumentSchema>;

/** A cached document row with the push identity the bridge gave it. */
export type LegacyDocumentRow = CachedDocumentRow & { bridgeOperationId?: string; bridgeSequenceNumber?: number };

export interface LegacyPendingEntry {
  row: LegacyDocumentRow;
  document: LegacyPendingDocument;
}

function isLegacyDocumentRow(row: CachedDocumentRow, scopeKey: LocalScopeKey): boolean {
  return row.scopeKey === scopeKey && row.documentId.startsWith(LEGACY_PENDING_DOCUMENT_PREFIX);
}

/**
 * The scope's documents still waiting to be replayed: pending patient edits
 * not held for attention. Documents that do not open (no key) or do not have
 * the shape above are skipped and stay as they are.
 */
export async function listLegacyPendingDocuments(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<LegacyPendingEntry[]> {
  const rows = await db.cachedDocuments.where('scopeKey').equals(scopeKey).filter((row) => isLegacyDocumentRow(row, scopeKey)).toArray();
  const entries: LegacyPendingEntry[] = [];
  for (const row of rows) {
    const opened = await decryptRowPayload(scopeKey, row.payload).catch(() => undefined);
    const parsed = LegacyPendingDocumentSchema.safeParse(opened);
    if (!parsed.success) continue;
    const document = parsed.data;
    if (document.status !== 'pending' || document.kind !== LEGACY_KIND || document.needsAttention === true) continue;
    entries.push({ row, document });
  }
  return entries;
}

/** The document's own operation key: its `id`, else the document id without the prefix. */
export function legacyDocumentKey(entry: LegacyPendingEntry): string {
  return entry.document.id ?? entry.row.documentId.slice(LEGACY_PENDING_DOCUMENT_PREFIX.length);
}

function createdAtOf(entry: LegacyPendingEntry): string {
  const created = entry.document.clientCreatedAt;
  return created !== undefined && Number.isFinite(Date.parse(created)) ? new Date(Date.parse(created)).toISOString() : entry.row.cachedAt;
}

export interface LegacyRecordIdentity {
  id: string;
  sequenceNumber: number;
  deviceId: string;
}

/** The document as an outbox record (not stored): placeholder branch and lease, plain payload. */
export function legacyDocumentRecord(entry: LegacyPendingEntry, scopeKey: LocalScopeKey, identity: LegacyRecordIdentity): PendingOperationRecord {
  const clientCreatedAt = createdAtOf(entry);
  const partyId = entry.document.payload.partyId;
  return {
    id: identity.id,
    scopeKey,
    kind: LEGACY_KIND,
    envelope: localOperationEnvelope(new Date(clientCreatedAt)),
    payload: entry.document.payload,
    status: 'pending',
    clientCreatedAt,
    retryCount: entry.document.retryCount ?? 0,
    salvagedAt: null,
    deviceId: identity.deviceId,
    sequenceNumber: identity.sequenceNumber,
    idempotencyKey: identity.id,
    branchId: PLACEHOLDER_BRANCH_ID,
    needsAttention: false,
    opVersion: PENDING_OPERATION_ENVELOPE_VERSION,
    dependsOn: [],
    entityType: 'patient',
    entityId: typeof partyId === 'string' && partyId !== '' ? partyId : identity.id,
    lastError: entry.document.lastError ?? null,
    attemptAt: null,
    serverOutcome: null,
  };
}

/**
 * The push identity of each entry, given on first listing: a new UUIDv7 and
 * the scope's next sequence number, stored on the document row in the same
 * transaction as the sequence number. Later listings reuse what is stored.
 */
export async function ensureBridgeIdentities(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  entries: readonly LegacyPendingEntry[],
): Promise<Map<string, { id: string; sequenceNumber: number }>> {
  return db.transaction('rw', [db.cachedDocuments, db.scopeMeta], async () => {
    const identities = new Map<string, { id: string; sequenceNumber: number }>();
    for (const entry of entries) {
      const row = ((await db.cachedDocuments.get(entry.row.key)) ?? entry.row) as LegacyDocumentRow;
      if (typeof row.bridgeOperationId === 'string' && typeof row.bridgeSequenceNumber === 'number') {
        identities.set(row.key, { id: row.bridgeOperationId, sequenceNumber: row.bridgeSequenceNumber });
        continue;
      }
      const meta = await db.scopeMeta.get(scopeKey);
      const sequenceNumber = (meta?.nextSequenceNumber ?? 0) + 1;
      if (meta) await db.scopeMeta.update(scopeKey, { nextSequenceNumber: sequenceNumber });
      const identity = { id: createUuidV7(), sequenceNumber };
      const identified: LegacyDocumentRow = { ...row, bridgeOperationId: identity.id, bridgeSequenceNumber: identity.sequenceNumber };
      await db.cachedDocuments.put(identified);
      identities.set(row.key, identity);
    }
    return identities;
  });
}

/**
 * Rewrites a document with `change` applied to its opened contents, sealed
 * again when the key is active; the row keeps its push identity. A document
 * that is gone or no longer opens is left alone.
 */
export async function rewriteLegacyDocument(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  documentId: string,
  change: (document: LegacyPendingDocument) => LegacyPendingDocument,
): Promise<void> {
  const key = cachedDocumentKey(scopeKey, documentId);
  const row = await db.cachedDocuments.get(key);
  if (!row) return;
  const parsed = LegacyPendingDocumentSchema.safeParse(await decryptRowPayload(scopeKey, row.payload).catch(() => undefined));
  if (!parsed.success) return;
  const payload = await encryptIfPossible(scopeKey, change(parsed.data));
  await db.cachedDocuments.put({ ...row, payload });
}
