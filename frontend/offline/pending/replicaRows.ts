/**
 * Rows of the dental replica as the offline writers read and write them. A
 * row is keyed by scope key + ":" + replica entity id; its payload is the
 * entity's record with `entityType` added, sealed as a version 1 envelope (the
 * replica refuses to be written without the key); `updatedAt` is the record's
 * when it has one, else now. File rows also carry the owner's id (`partyId`,
 * the expense's id for expense files) and take `updatedAt` from `createdAt`.
 * A payload with `deletedAt` set counts as absent.
 *
 * Entity ids here are replica entity ids: the record's id, except for the
 * types that share a table (the catalog types), whose replica id is the entity
 * type + ":" + id (`replicaEntityIdOf`), so their ids cannot meet in the table.
 *
 * Which table holds a type is the local database's layout (schemaHistory.ts),
 * not something the service knows, so it is written here; every replica type of
 * contract/replicaEntityTypes.json must have one (checked when the replica
 * store loads, and by replicaRows.test.ts).
 */
import type { Table } from 'dexie';
import { decryptRowPayload, encryptRowPayload } from '../keys/storageHelpers';
import type { LocalDatabase } from '../localDatabase';
import type { DentalRow } from '../localRows';
import { DENTAL_FILE_TABLES, type DentalFileTable, type DentalReplicaTable } from '../schemaHistory';
import type { LocalScopeKey } from '../scopeKey';

export type DentalTable = DentalReplicaTable | DentalFileTable;

export const DENTAL_ENTITY_TABLES = {
  patient: 'dentalPatients',
  doctor: 'dentalDoctors',
  appointment: 'dentalAppointments',
  visit: 'dentalVisits',
  treatment: 'dentalTreatments',
  tooth_note: 'dentalToothNotes',
  inventory_item: 'dentalInventoryItems',
  inventory_lot: 'dentalInventoryLots',
  inventory_movement: 'dentalInventoryMovements',
  expense: 'dentalExpenses',
  laboratory: 'dentalLaboratories',
  catalog_treatment: 'dentalCatalog',
  catalog_specialty: 'dentalCatalog',
  recurring_expense: 'dentalCatalog',
  expense_category: 'dentalCatalog',
  doctor_payment: 'dentalDoctorPayments',
  patient_payment: 'dentalPatientPayments',
  patient_file: 'dentalPatientFiles',
  doctor_file: 'dentalDoctorFiles',
  expense_file: 'dentalExpenseFiles',
} as const satisfies Record<string, DentalTable>;

export type DentalEntityType = keyof typeof DENTAL_ENTITY_TABLES;

const TABLE_OF: Readonly<Record<string, DentalTable>> = DENTAL_ENTITY_TABLES;

/** The entity types that share their table with another type: their replica ids carry the type. */
const SHARED_TABLE_TYPES: ReadonlySet<string> = new Set(
  Object.entries(TABLE_OF)
    .filter(([, table]) => Object.values(TABLE_OF).filter((other) => other === table).length > 1)
    .map(([entityType]) => entityType),
);
const FILE_TABLES: ReadonlySet<string> = new Set<DentalFileTable>(DENTAL_FILE_TABLES);

export function dentalTableForEntity(entityType: DentalEntityType): DentalTable {
  return DENTAL_ENTITY_TABLES[entityType];
}

/** The replica entity id of an entity's record id. */
export function replicaEntityIdOf(entityType: string, id: string): string {
  return SHARED_TABLE_TYPES.has(entityType) ? `${entityType}:${id}` : id;
}

export function replicaRowKey(scopeKey: LocalScopeKey, replicaEntityId: string): string {
  return `${scopeKey}:${replicaEntityId}`;
}

/** Every dental table as one row type: file rows are dental rows with an owner id. */
export function replicaTable(db: LocalDatabase, table: DentalTable): Table<DentalRow, string> {
  return db[table] as unknown as Table<DentalRow, string>;
}

type ReplicaPayload = Record<string, unknown>;

function isRecord(value: unknown): value is ReplicaPayload {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A decrypted payload that counts as present: a record without `deletedAt` set. */
export function isLiveReplicaPayload(payload: unknown): payload is ReplicaPayload {
  return isRecord(payload) && (payload.deletedAt === undefined || payload.deletedAt === null);
}

/** The decrypted payload of a row, or null when there is no row or it is deleted. */
export async function readReplicaPayload(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  table: DentalTable,
  replicaEntityId: string,
): Promise<ReplicaPayload | null> {
  const row = await replicaTable(db, table).get(replicaRowKey(scopeKey, replicaEntityId));
  if (!row || row.scopeKey !== scopeKey) return null;
  const payload = await decryptRowPayload(scopeKey, row.payload);
  return isLiveReplicaPayload(payload) ? payload : null;
}

/**
 * The stored form of a replica record, sealed. A provisional record's
 * operation id is kept beside the sealed payload as well, so the clean-up after
 * a pull finds settled provisional rows without opening every row.
 */
export async function buildReplicaRow(
  scopeKey: LocalScopeKey,
  table: DentalTable,
  entityType: string,
  replicaEntityId: string,
  payload: ReplicaPayload,
  now: Date,
): Promise<DentalRow> {
  const record: ReplicaPayload = { ...payload, entityType };
  const isFile = FILE_TABLES.has(table);
  const stamp = isFile ? record.createdAt : record.updatedAt;
  const row: DentalRow = {
    key: replicaRowKey(scopeKey, replicaEntityId),
    scopeKey,
    entityId: replicaEntityId,
    payload: await encryptRowPayload(scopeKey, record),
    updatedAt: typeof stamp === 'string' ? stamp : now.toISOString(),
  };
  if (isFile) {
    const owner = table === 'dentalExpenseFiles' ? record.expenseId : record.partyId;
    row.partyId = typeof owner === 'string' ? owner : '';
  }
  if (typeof record._pendingOperationId === 'string') row._pendingOperationId = record._pendingOperationId;
  return row;
}
