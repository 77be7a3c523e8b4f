/** Test helpers: an isolated local database with a scope, the scope's data key, and an offline write context over them. */
import { activateRawDek } from '../keys/activeKey';
import { createRandomDek } from '../keys/dataKey';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { LOCAL_DB_NAME } from '../schemaHistory';
import { ensureScopeMeta } from '../scopeMeta';
import { buildLocalScopeKey } from '../scopeKey';
import { isolatedIndexedDb } from '../testDatabase';
import type { DentalOfflineWriteContext } from './offlineWrite';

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
