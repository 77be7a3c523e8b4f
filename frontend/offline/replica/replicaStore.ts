/**
 * Writing the dental replica from the clinic service: bootstrap pages and
 * pull pages. Rows are sealed before the write transaction (encryption is
 * asynchronous work a database transaction cannot wait for); each page and
 * its cursor commit together. A pull never overwrites or deletes an entity
 * that still has a queued operation in the outbox: the user's offline edit
 * stays on screen until the service has it, and the change that follows its
 * acceptance brings the service's row.
 */
import { decryptRowPayload } from '../keys/storageHelpers';
import type { LocalDatabase } from '../localDatabase';
import type { DentalRow } from '../localRows';
import type { LocalScopeKey } from '../scopeKey';
import type { ScopeMetaChanges, ScopeMetaRow } from '../scopeMetaRow';
import {
  buildReplicaRow,
  DENTAL_ENTITY_TABLES,
  isLiveReplicaPayload,
  replicaEntityIdOf,
  replicaRowKey,
  replicaTable,
  type DentalEntityType,
  type DentalTable,
} from '../pending/replicaRows';
import { pendingEntityIds } from '../pending/pendingEntityIds';
import { belongsToPatient, REPLICA_ENTITY_TYPES } from '../../foundation/contract/replicaEntityTypeContract';

/** A replica entity type of the contract, checked to have a local table. */
function withLocalTable(entityType: string): DentalEntityType {
  if (!(entityType in DENTAL_ENTITY_TABLES)) throw new Error(`The replica entity type ${entityType} has no local table`);
  return entityType as DentalEntityType;
}

/** The replica's entity types in bootstrap order, from contract/replicaEntityTypes.json. */
export const DENTAL_SYNC_BOOTSTRAP_ORDER: readonly DentalEntityType[] = REPLICA_ENTITY_TYPES.filter((type) => !type.file).map((type) =>
  withLocalTable(type.entityType),
);
export type DentalSyncEntityType = DentalEntityType;

export const DENTAL_SYNC_FILE_ENTITY_TYPES: readonly DentalEntityType[] = REPLICA_ENTITY_TYPES.filter((type) => type.file).map((type) =>
  withLocalTable(type.entityType),
);
export type DentalSyncFileEntityType = DentalEntityType;

export const CURRENT_REPLICA_VERSION = 2;
export const CURRENT_FILE_REPLICA_VERSION = 1;

/** Tables emptied when the patient scope changes: those of the entity types that belong to a patient. */
export const PATIENT_SCOPED_TABLES: readonly DentalTable[] = [
  ...new Set(REPLICA_ENTITY_TYPES.filter(belongsToPatient).map((type) => DENTAL_ENTITY_TABLES[withLocalTable(type.entityType)])),
];

const ALL_TABLES: readonly DentalTable[] = [...new Set(Object.values(DENTAL_ENTITY_TABLES))];

export interface DentalChange {
  id: string;
  entityType: string;
  entityId: string;
  op: 'upsert' | 'delete';
  payload: Record<string, unknown> | null;
  createdAt: string;
}

type Row = Record<string, unknown>;

export function isReplicaEntityType(type: string): type is DentalSyncEntityType {
  return (DENTAL_SYNC_BOOTSTRAP_ORDER as readonly string[]).includes(type);
}

export function isFileEntityType(type: string): type is DentalSyncFileEntityType {
  return (DENTAL_SYNC_FILE_ENTITY_TYPES as readonly string[]).includes(type);
}

export function dentalTableForEntity(entityType: DentalEntityType): DentalTable {
  return DENTAL_ENTITY_TABLES[entityType];
}

/** The record id inside a replica entity id (catalog ids carry their type as a prefix). */
export function rawEntityIdOf(entityType: string, replicaId: string): string {
  const prefix = `${entityType}:`;
  return replicaId.startsWith(prefix) ? replicaId.slice(prefix.length) : replicaId;
}

function rowId(entityType: string, row: Row): string | null {
  const id = entityType === 'patient' || entityType === 'doctor' ? row.partyId : row.id;
  return typeof id === 'string' && id !== '' ? id : null;
}

function archivedCatalogTreatment(entityType: string, row: Row): boolean {
  return entityType === 'catalog_treatment' && row.archivedAt !== undefined && row.archivedAt !== null;
}

/** The replica entity ids of service rows; archived catalog treatments are left out. */
export function replicaEntityIdsForRows(entityType: string, rows: readonly Row[]): string[] {
  return rows.flatMap((row) => {
    const id = rowId(entityType, row);
    return id === null || archivedCatalogTreatment(entityType, row) ? [] : [replicaEntityIdOf(entityType, id)];
  });
}

interface PreparedWrite {
  table: DentalTable;
  key: string;
  rawId: string;
  row: DentalRow | null;
}

async function prepare(scopeKey: LocalScopeKey, entityType: string, rawId: string, payload: Row | null, stamp: string, now: Date): Promise<PreparedWrite | null> {
  if (!isReplicaEntityType(entityType) && !isFileEntityType(entityType)) return null;
  const table = dentalTableForEntity(entityType);
  const replicaId = replicaEntityIdOf(entityType, rawId);
  const key = replicaRowKey(scopeKey, replicaId);
  if (payload === null || archivedCatalogTreatment(entityType, payload)) return { table, key, rawId, row: null };
  const withId = isFileEntityType(entityType) ? { id: rawId, ...payload } : payload;
  const row = await buildReplicaRow(scopeKey, table, entityType, replicaId, withId, now);
  if (typeof withId.updatedAt !== 'string' && !isFileEntityType(entityType)) row.updatedAt = stamp;
  return { table, key, rawId, row };
}

/** One bootstrap page of one entity type, in one transaction; rows absent from the page are left alone. */
export async function applyDentalBootstrapChunk(db: LocalDatabase, scopeKey: LocalScopeKey, entityType: string, rows: readonly Row[], now = new Date()): Promise<number> {
  const prepared = await Promise.all(
    rows.map((row) => {
      const id = rowId(entityType, row);
      return id === null ? null : prepare(scopeKey, entityType, id, row, now.toISOString(), now);
    }),
  );
  const writes = prepared.filter((write): write is PreparedWrite => write !== null);
  if (writes.length === 0) return 0;
  const table = replicaTable(db, writes[0]!.table);
  await db.transaction('rw', table, async () => {
    await table.bulkPut(writes.flatMap((write) => (write.row ? [write.row] : [])));
    await table.bulkDelete(writes.flatMap((write) => (write.row ? [] : [write.key])));
  });
  return writes.length;
}

export interface ApplyPullOptions {
  nextCursor?: string | null;
  latestEventId?: string | null;
  fileChanges?: readonly DentalChange[];
  markBootstrapComplete?: boolean;
  now?: Date;
}

export interface AppliedPull {
  applied: DentalChange[];
  /** Changes left alone because the entity still has a queued operation. */
  kept: DentalChange[];
}

/**
 * A pull page and the cursor advance in one transaction over every dental
 * table, the outbox and the scope metadata.
 */
export async function applyDentalPullChanges(db: LocalDatabase, scopeKey: LocalScopeKey, changes: readonly DentalChange[], options: ApplyPullOptions = {}): Promise<AppliedPull> {
  const now = options.now ?? new Date();
  const all = [...changes, ...(options.fileChanges ?? [])];
  const prepared = (
    await Promise.all(
      all.map(async (change) => {
        const payload = change.op === 'delete' ? null : change.payload;
        if (change.op === 'upsert' && payload === null) return null;
        const write = await prepare(scopeKey, change.entityType, change.entityId, payload, change.createdAt, now);
        return write ? { change, write } : null;
      }),
    )
  ).filter((entry): entry is { change: DentalChange; write: PreparedWrite } => entry !== null);
  const tables = ALL_TABLES.map((table) => replicaTable(db, table));
  return db.transaction('rw', [db.scopeMeta, db.pendingOperations, ...tables], async () => {
    // Entities with a queued (not held) dental operation, read inside this transaction.
    const guarded = await pendingEntityIds(db, scopeKey);
    const result: AppliedPull = { applied: [], kept: [] };
    for (const { change, write } of prepared) {
      if (guarded.has(write.rawId)) {
        result.kept.push(change);
        continue;
      }
      const table = replicaTable(db, write.table);
      if (write.row) await table.put(write.row);
      else await table.delete(write.key);
      result.applied.push(change);
    }
    const meta = await db.scopeMeta.get(scopeKey);
    if (meta) {
      const changesToMeta: ScopeMetaChanges = { dentalLastError: null, dentalLastSyncAt: now.toISOString() };
      // A cursor given explicitly wins; the latest event id stands in only without one.
      const cursor = options.nextCursor ?? options.latestEventId ?? null;
      if (cursor !== null) changesToMeta.dentalSyncCursor = cursor;
      if (options.markBootstrapComplete) {
        changesToMeta.dentalBootstrapComplete = true;
        changesToMeta.dentalSyncState = 'READY';
      }
      await db.scopeMeta.update(scopeKey, changesToMeta);
    }
    return result;
  });
}

/** The live decrypted payloads of a table for the scope. */
export async function listLocalDentalRows(db: LocalDatabase, scopeKey: LocalScopeKey, table: DentalTable): Promise<Row[]> {
  const rows = await replicaTable(db, table).where('scopeKey').equals(scopeKey).toArray();
  const payloads = await Promise.all(rows.map((row) => decryptRowPayload(scopeKey, row.payload)));
  return payloads.filter(isLiveReplicaPayload);
}

export type DentalSyncMeta = Pick<
  ScopeMetaRow,
  | 'dentalSyncCursor'
  | 'dentalBootstrapComplete'
  | 'dentalSyncState'
  | 'dentalLastSyncAt'
  | 'dentalLastError'
  | 'dentalPatientScope'
  | 'dentalReplicaVersion'
  | 'dentalFileReplicaVersion'
  | 'dentalReplicaRefreshRequired'
>;

export async function getDentalSyncMeta(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<Partial<DentalSyncMeta>> {
  return (await db.scopeMeta.get(scopeKey)) ?? {};
}

export async function updateDentalSyncMeta(db: LocalDatabase, scopeKey: LocalScopeKey, changes: ScopeMetaChanges): Promise<void> {
  await db.scopeMeta.update(scopeKey, changes);
}

/** Empties the patient-related tables for a new patient scope and starts the replica over, in one transaction. */
export async function resetDentalReplicaForPatientScope(db: LocalDatabase, scopeKey: LocalScopeKey, patientScope: 'own' | 'all'): Promise<void> {
  const tables = PATIENT_SCOPED_TABLES.map((table) => replicaTable(db, table));
  await db.transaction('rw', [db.scopeMeta, ...tables], async () => {
    for (const table of tables) await table.where('scopeKey').equals(scopeKey).delete();
    await db.scopeMeta.update(scopeKey, {
      dentalFileReplicaVersion: null,
      dentalPatientScope: patientScope,
      dentalBootstrapComplete: false,
      dentalSyncCursor: null,
      dentalSyncState: 'NOT_STARTED',
      dentalLastError: null,
    });
  });
}
