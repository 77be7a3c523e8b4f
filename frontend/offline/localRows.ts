/**
 * Row shapes of the local database. Rows whose meaning belongs to other parts
 * of the offline engine (outbox, blobs, uploads, conflicts, credentials) are
 * typed here only as far as this module's keys and indices need them.
 */
import type { LocalScopeKey } from './scopeKey';

/** Any stored row: the scope it belongs to plus fields owned by its table's module. */
export interface ScopedRow {
  scopeKey: LocalScopeKey;
  [field: string]: unknown;
}

export type ReferenceKind = 'product' | 'party' | 'configuration';

export interface ReferenceRow {
  key: string;
  scopeKey: LocalScopeKey;
  kind: ReferenceKind;
  entityId: string;
  payload: unknown;
  fetchedAt: string;
}

export interface CachedDocumentRow {
  key: string;
  scopeKey: LocalScopeKey;
  documentId: string;
  payload: unknown;
  cachedAt: string;
}

/** The outbox row; its full shape belongs to the outbox module. */
export interface PendingOperationRow extends ScopedRow {
  id: string;
  status: string;
}

export interface MigrationRecoveryRow {
  id?: number;
  scopeKey: LocalScopeKey;
  migrationVersion: number;
  operation: PendingOperationRow;
  preservedAt: string;
}

export interface DentalRow extends ScopedRow {
  key: string;
  entityId: string;
  payload: unknown;
  updatedAt: string;
}

export interface DentalFileRow extends DentalRow {
  partyId: string;
}

export interface KeyedScopedRow extends ScopedRow {
  key: string;
}

export interface IdentifiedScopedRow extends ScopedRow {
  id: string;
}

export interface ReplicaManifestRow {
  scopeKey: LocalScopeKey;
  manifestJson: string;
  receivedAt: string;
}
