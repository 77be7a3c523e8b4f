/**
 * The local database's schema history, one entry per version: the tables the
 * version adds or re-declares (Dexie's schema notation) and the fields its
 * upgrade back-fills on rows that lack them. Every upgrade step first
 * preserves the outbox (see schemaUpgrade.ts), then applies its back-fills.
 */
import { PLACEHOLDER_BRANCH_ID } from './fixedIds';
import { createUuidV7 } from './uuidV7';

export const LOCAL_DB_NAME = 'orvane-local';
export const LOCAL_SCHEMA_CURRENT = 13;

/** Dental replica tables of the first replica version. */
export const DENTAL_REPLICA_TABLES_V6 = [
  'dentalPatients',
  'dentalDoctors',
  'dentalAppointments',
  'dentalVisits',
  'dentalTreatments',
  'dentalToothNotes',
  'dentalInventoryItems',
  'dentalInventoryLots',
  'dentalExpenses',
  'dentalLaboratories',
  'dentalCatalog',
] as const;

export const DENTAL_REPLICA_TABLES_V8 = ['dentalInventoryMovements', 'dentalDoctorPayments', 'dentalPatientPayments'] as const;

export const DENTAL_REPLICA_TABLES = [...DENTAL_REPLICA_TABLES_V6, ...DENTAL_REPLICA_TABLES_V8] as const;

export const DENTAL_FILE_TABLES = ['dentalPatientFiles', 'dentalDoctorFiles', 'dentalExpenseFiles'] as const;

export type DentalReplicaTable = (typeof DENTAL_REPLICA_TABLES)[number];
export type DentalFileTable = (typeof DENTAL_FILE_TABLES)[number];

/** Computes a back-filled value from the stored row (most back-fills are constants). */
export type FieldDefault = (row: Readonly<Record<string, unknown>>) => unknown;

export interface TableBackfill {
  table: string;
  fields: Readonly<Record<string, FieldDefault>>;
}

export interface SchemaVersion {
  version: number;
  /** Tables this version adds or re-declares: table name → primary key and indices. */
  stores: Readonly<Record<string, string>>;
  backfills: readonly TableBackfill[];
}

const DENTAL_ROW_STORE = 'key, scopeKey, entityId';
const DENTAL_FILE_STORE_WITH_PARTY = 'key, scopeKey, entityId, [scopeKey+partyId]';

const constant =
  (value: unknown): FieldDefault =>
  () =>
    value;

/** The same constant default for each named field. */
function constants(value: unknown, ...fields: string[]): Record<string, FieldDefault> {
  return Object.fromEntries(fields.map((field) => [field, constant(value)]));
}

function sameStore(tables: readonly string[], store: string): Record<string, string> {
  return Object.fromEntries(tables.map((table) => [table, store]));
}

export const SCHEMA_HISTORY: readonly SchemaVersion[] = [
  {
    version: 1,
    stores: {
      scopeMeta: 'scopeKey',
      referenceRows: 'key, scopeKey, [scopeKey+kind]',
      pendingOperations: 'id, scopeKey, status, [scopeKey+status]',
      cachedDocuments: 'key, scopeKey',
      migrationRecovery: '++id, scopeKey, migrationVersion',
    },
    backfills: [],
  },
  { version: 2, stores: {}, backfills: [] },
  {
    version: 3,
    stores: {},
    backfills: [{ table: 'pendingOperations', fields: { retryCount: constant(0), salvagedAt: constant(null) } }],
  },
  {
    version: 4,
    stores: {},
    backfills: [
      {
        table: 'pendingOperations',
        fields: {
          deviceId: () => createUuidV7(),
          sequenceNumber: constant(1),
          idempotencyKey: (row) => row.id,
          branchId: constant(PLACEHOLDER_BRANCH_ID),
          needsAttention: constant(false),
        },
      },
      {
        table: 'scopeMeta',
        fields: {
          deviceId: constant(null),
          nextSequenceNumber: constant(0),
          syncCursor: constant(null),
          syncState: constant('idle'),
        },
      },
    ],
  },
  { version: 5, stores: { offlineAuthCredentials: 'scopeKey' }, backfills: [] },
  {
    version: 6,
    stores: sameStore(DENTAL_REPLICA_TABLES_V6, DENTAL_ROW_STORE),
    backfills: [
      {
        table: 'scopeMeta',
        fields: {
          ...constants(null, 'dentalSyncCursor', 'dentalLastSyncAt', 'dentalLastError'),
          dentalBootstrapComplete: constant(false),
          dentalSyncState: constant('NOT_STARTED'),
        },
      },
    ],
  },
  {
    version: 7,
    stores: { offlineBlobs: 'key, scopeKey, objectId, snapshotId' },
    backfills: [
      {
        table: 'scopeMeta',
        fields: {
          offlineInstallState: constant('disabled'),
          ...constants(
            null,
            'offlineSnapshotVerifiedAt',
            'offlineCapabilityJson',
            'offlineUnlockSalt',
            'offlineUnlockWrappedDek',
            'offlineActiveSnapshotId',
            'offlineStagingId',
            'offlineCheckpointJson',
            'offlineHighestTrustedTimeMs',
          ),
          offlineHealthDegraded: constant(false),
        },
      },
    ],
  },
  {
    version: 8,
    stores: sameStore(DENTAL_REPLICA_TABLES_V8, DENTAL_ROW_STORE),
    backfills: [{ table: 'scopeMeta', fields: constants(null, 'offlineUnlockKdfJson', 'offlineWorkspaceSnapshotJson') }],
  },
  {
    version: 9,
    stores: {},
    backfills: [{ table: 'scopeMeta', fields: constants(null, 'offlineSnapshotVersion', 'offlineChunkHashesJson') }],
  },
  { version: 10, stores: {}, backfills: [{ table: 'offlineBlobs', fields: constants(null, 'contentKey') }] },
  { version: 11, stores: {}, backfills: [{ table: 'scopeMeta', fields: constants(null, 'clinicBinaryDownloadJson') }] },
  {
    version: 12,
    stores: {
      pendingOperations: 'id, scopeKey, status, [scopeKey+status], [scopeKey+sequenceNumber]',
      dentalPatientFiles: DENTAL_FILE_STORE_WITH_PARTY,
      dentalDoctorFiles: DENTAL_ROW_STORE,
      dentalExpenseFiles: DENTAL_ROW_STORE,
      dentalChildRows: 'key, scopeKey, entityType, parentId',
      pendingUploads: 'id, scopeKey, status, [scopeKey+status]',
      syncConflictsLocal: 'id, scopeKey, entityType, entityId, status',
      replicaManifest: 'scopeKey',
    },
    backfills: [
      {
        table: 'scopeMeta',
        fields: constants(
          null,
          'hlcLast',
          'trustedServerTimeMs',
          'trustedMonotonicAnchor',
          'pullWatermark',
          'replicaReadyAt',
          'offlineRuntimeVersion',
        ),
      },
    ],
  },
  {
    version: 13,
    stores: {
      offlineBlobStaging: 'key, scopeKey, [scopeKey+transferId]',
      dentalDoctorFiles: DENTAL_FILE_STORE_WITH_PARTY,
      dentalExpenseFiles: DENTAL_FILE_STORE_WITH_PARTY,
    },
    backfills: [{ table: 'scopeMeta', fields: constants(null, 'dentalFileReplicaVersion') }],
  },
];

/** Every table of a version and those before it, with its latest declaration. */
export function storesAtVersion(version: number): Record<string, string> {
  return Object.assign({}, ...SCHEMA_HISTORY.filter((entry) => entry.version <= version).map((entry) => entry.stores));
}
