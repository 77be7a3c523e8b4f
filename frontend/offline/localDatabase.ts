/**
 * The Dexie database of the offline engine, built from the schema history.
 * Every table is partitioned by `scopeKey`; callers filter on it.
 */
import Dexie, { type DexieOptions, type Table } from 'dexie';
import type {
  CachedDocumentRow,
  DentalFileRow,
  DentalRow,
  IdentifiedScopedRow,
  KeyedScopedRow,
  MigrationRecoveryRow,
  PendingOperationRow,
  ReferenceRow,
  ReplicaManifestRow,
  ScopedRow,
} from './localRows';
import { LOCAL_DB_NAME, LOCAL_SCHEMA_CURRENT, SCHEMA_HISTORY, storesAtVersion, type DentalFileTable, type DentalReplicaTable } from './schemaHistory';
import type { ScopeMetaRow } from './scopeMetaRow';
import { runUpgradeStep } from './schemaUpgrade';

export type LocalDatabase = Dexie & {
  scopeMeta: Table<ScopeMetaRow, string>;
  referenceRows: Table<ReferenceRow, string>;
  pendingOperations: Table<PendingOperationRow, string>;
  cachedDocuments: Table<CachedDocumentRow, string>;
  migrationRecovery: Table<MigrationRecoveryRow, number>;
  offlineAuthCredentials: Table<ScopedRow, string>;
  dentalChildRows: Table<KeyedScopedRow, string>;
  offlineBlobs: Table<KeyedScopedRow, string>;
  offlineBlobStaging: Table<KeyedScopedRow, string>;
  pendingUploads: Table<IdentifiedScopedRow, string>;
  syncConflictsLocal: Table<IdentifiedScopedRow, string>;
  replicaManifest: Table<ReplicaManifestRow, string>;
} & { [table in DentalReplicaTable]: Table<DentalRow, string> } & { [table in DentalFileTable]: Table<DentalFileRow, string> };

export interface LocalDatabaseOptions {
  /** Build the schema only up to this version (older installations, in tests). */
  upToVersion?: number;
  /** IndexedDB implementation and other Dexie options. */
  dexie?: DexieOptions;
}

/** A database object over `name` (not yet opened) declaring every schema version. */
export function createLocalDatabase(name: string = LOCAL_DB_NAME, options: LocalDatabaseOptions = {}): LocalDatabase {
  const upToVersion = options.upToVersion ?? LOCAL_SCHEMA_CURRENT;
  const db = new Dexie(name, options.dexie);
  for (const step of SCHEMA_HISTORY) {
    if (step.version > upToVersion) break;
    const version = db.version(step.version).stores(storesAtVersion(step.version));
    if (step.version > 1) version.upgrade((tx) => runUpgradeStep(tx, step));
  }
  return db as LocalDatabase;
}
