/**
 * The older clients' "dental-pending:" documents offered to the sync engine
 * as records, so the version 2 push carries them too. Each document keeps the
 * operation id and sequence number it was given when first listed (see
 * legacyPendingDocuments.ts); settling rewrites the document as replayed, or
 * as held for attention with the error.
 */
import { ensureDeviceId } from '../deviceIdentity';
import type { LocalDatabase } from '../localDatabase';
import { defaultKeyValueStorage, type KeyValueStorage } from '../localStorageKeys';
import type { LocalScopeKey } from '../scopeKey';
import { ensureBridgeIdentities, legacyDocumentRecord, listLegacyPendingDocuments, rewriteLegacyDocument } from './legacyPendingDocuments';
import type { PendingOperationLastError, PendingOperationRecord } from './pendingOperationRecord';

export interface LegacyBridgeItem {
  /** The document as a record: its fixed operation id and sequence number, placeholder branch and lease, plain payload. */
  record: PendingOperationRecord;
  /** The mutation payload (`tenantId`, `partyId`, `body`), the same as `record.payload`. */
  payload: unknown;
  documentId: string;
}

export type LegacyBridgeSettlement = 'synced' | 'attention';

export interface LegacyDentalBridge {
  list(): Promise<LegacyBridgeItem[]>;
  settle(item: LegacyBridgeItem, outcome: LegacyBridgeSettlement, error?: PendingOperationLastError | null): Promise<void>;
}

export interface LegacyDentalBridgeOptions {
  database: LocalDatabase;
  scopeKey: LocalScopeKey;
  storage?: KeyValueStorage | null;
}

export function createLegacyDentalBridge(options: LegacyDentalBridgeOptions): LegacyDentalBridge {
  const { database: db, scopeKey } = options;
  return {
    async list() {
      const entries = await listLegacyPendingDocuments(db, scopeKey);
      if (entries.length === 0) return [];
      const storage = options.storage === undefined ? defaultKeyValueStorage() : options.storage;
      const deviceId = await ensureDeviceId({ db, scopeKey, storage });
      const identities = await ensureBridgeIdentities(db, scopeKey, entries);
      return entries.flatMap((entry) => {
        const identity = identities.get(entry.row.key);
        if (!identity) return [];
        const record = legacyDocumentRecord(entry, scopeKey, { ...identity, deviceId });
        return [{ record, payload: record.payload, documentId: entry.row.documentId }];
      });
    },
    async settle(item, outcome, error = null) {
      await rewriteLegacyDocument(db, scopeKey, item.documentId, (document) =>
        outcome === 'synced' ? { ...document, status: 'synced' } : { ...document, needsAttention: true, lastError: error },
      );
    },
  };
}
