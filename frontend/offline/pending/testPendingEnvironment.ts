/** Test helpers: an isolated local database with a scope, the scope's data key, and an offline write context over them. */
import { afterEach, beforeEach } from 'vitest';
import { activateRawDek, clearActiveCryptoKey } from '../keys/activeKey';
import { keyModuleCipher } from '../keys/keyModuleCipher';
import { createRandomDek } from '../keys/dataKey';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { LOCAL_DB_NAME } from '../schemaHistory';
import { ensureScopeMeta } from '../scopeMeta';
import { buildLocalScopeKey } from '../scopeKey';
import { isolatedIndexedDb } from '../testDatabase';
import type { DentalOfflineWriteContext } from './offlineWrite';
import { asPendingOperationRecord, type PendingOperationRecord } from './pendingOperationRecord';
import { readPayload } from './pendingOperationStore';

export const TENANT = '0190a000-0000-7000-8000-00000000000a';
export const USER = '0190b000-0000-7000-8000-00000000000b';
export const SCOPE = buildLocalScopeKey(TENANT, USER);
export const DEVICE = '0190c000-0000-7000-8000-00000000000c';

/** A fresh database of its own, with the scope's metadata row (device id set). */
export async function openScopedDatabase(): Promise<LocalDatabase> {
  const db = createLocalDatabase(LOCAL_DB_NAME, { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, SCOPE);
  await db.scopeMeta.update(SCOPE, { deviceId: DEVICE });
  return db;
}

export async function activateScopeKey(scopeKey: string = SCOPE): Promise<void> {
  await activateRawDek(scopeKey, (await createRandomDek()).raw);
}

/** An offline write context that dispatches on `events` and never touches local storage. */
export function testWriteContext(db: LocalDatabase, overrides: Partial<DentalOfflineWriteContext> = {}): DentalOfflineWriteContext {
  return {
    database: db,
    scopeKey: SCOPE,
    tenantId: TENANT,
    events: new EventTarget(),
    enqueueEnvironment: { storage: null },
    ...overrides,
  };
}

/** Records the scope keys of the events of one name dispatched on `target`. */
export function listenFor(target: EventTarget, name: string): string[] {
  const scopes: string[] = [];
  target.addEventListener(name, (event) => scopes.push(String((event as CustomEvent<{ scopeKey: string }>).detail.scopeKey)));
  return scopes;
}

/**
 * For a test file: before each test a fresh scoped database, the scope's key active and an
 * offline write context at `now`; after it the key cleared and the database closed. Read
 * `fixture.db` and `fixture.context` inside tests.
 */
export function offlineWriteFixture(now: Date): { readonly db: LocalDatabase; readonly context: DentalOfflineWriteContext } {
  const fixture = {} as { db: LocalDatabase; context: DentalOfflineWriteContext };
  beforeEach(async () => {
    fixture.db = await openScopedDatabase();
    await activateScopeKey();
    fixture.context = testWriteContext(fixture.db, { now: () => now });
  });
  afterEach(() => {
    clearActiveCryptoKey();
    fixture.db.close();
  });
  return fixture;
}

/** The scope's queued records in sequence order, each with its opened payload. */
export async function queuedOperations(db: LocalDatabase): Promise<{ record: PendingOperationRecord; payload: Record<string, unknown> }[]> {
  const rows = (await db.pendingOperations.where('scopeKey').equals(SCOPE).toArray()).map(asPendingOperationRecord).sort((a, b) => a.sequenceNumber - b.sequenceNumber);
  return Promise.all(rows.map(async (record) => ({ record, payload: (await readPayload(keyModuleCipher, record)) as Record<string, unknown> })));
}
