/**
 * Opens the local database once per process. A database that cannot be
 * opened is left untouched and replaced, for the rest of the process, by a
 * fresh recovery database; the scope activated next is told about it.
 */
import type { DexieOptions } from 'dexie';
import { createLocalDatabase, type LocalDatabase } from './localDatabase';
import { defaultKeyValueStorage, removeDentalQueryEntries, type KeyValueStorage } from './localStorageKeys';
import { CORRUPTION_ON_OPEN_MESSAGE } from './localRecovery';
import { LOCAL_DB_NAME } from './schemaHistory';
import { defaultStorageManager, requestPersistentStorage, type StorageManagerLike } from './storageEstimate';

export interface OpenedLocalDatabase {
  db: LocalDatabase;
  /** Set when the requested database failed to open and this is its fresh replacement. */
  recoveryMessage: string | null;
}

export interface OpenLocalDatabaseEnvironment {
  storage?: KeyValueStorage | null;
  storageManager?: StorageManagerLike | null;
  dexie?: DexieOptions;
  now?: () => Date;
}

/**
 * Open failures that mean "this database is unusable": Dexie's closed and
 * open-failed errors, and the errors IndexedDB itself raises for a database
 * it cannot read. Anything else (no IndexedDB at all, a programming error)
 * propagates.
 */
const UNOPENABLE_ERRORS = new Set(['DatabaseClosedError', 'OpenFailedError', 'UnknownError', 'InvalidStateError']);

const shared = new Map<string, Promise<OpenedLocalDatabase>>();

async function openFresh(name: string, environment: OpenLocalDatabaseEnvironment): Promise<OpenedLocalDatabase> {
  removeDentalQueryEntries(environment.storage === undefined ? defaultKeyValueStorage() : environment.storage);
  const db = createLocalDatabase(name, { dexie: environment.dexie });
  let opened: OpenedLocalDatabase;
  try {
    await db.open();
    opened = { db, recoveryMessage: null };
  } catch (error) {
    if (!(error instanceof Error) || !UNOPENABLE_ERRORS.has(error.name)) throw error;
    const now = environment.now ?? (() => new Date());
    const replacement = createLocalDatabase(`${name}-recovery-${now().getTime()}`, { dexie: environment.dexie });
    await replacement.open();
    opened = { db: replacement, recoveryMessage: CORRUPTION_ON_OPEN_MESSAGE };
  }
  await requestPersistentStorage(environment.storageManager === undefined ? defaultStorageManager() : environment.storageManager);
  return opened;
}

/** The shared database for `name`, opened on first use. */
export function openSharedLocalDatabase(name: string = LOCAL_DB_NAME, environment: OpenLocalDatabaseEnvironment = {}): Promise<OpenedLocalDatabase> {
  const existing = shared.get(name);
  if (existing) return existing;
  const opening = openFresh(name, environment);
  shared.set(name, opening);
  opening.catch(() => shared.delete(name));
  return opening;
}

/** Closes the database and forgets it as the shared instance when it is one. */
export async function closeSharedLocalDatabase(db: LocalDatabase): Promise<void> {
  db.close();
  for (const [name, opening] of shared) {
    const opened = await opening.catch(() => null);
    if (opened?.db === db) shared.delete(name);
  }
}
