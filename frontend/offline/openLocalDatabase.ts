/**
 * Opens the local database once per process. A transient open failure is
 * retried a few times; a database that still cannot be opened is left
 * untouched and replaced, for the rest of the process, by the one recovery
 * database of its name, and the scope activated next is told why.
 */
import type { DexieOptions } from 'dexie';
import { createLocalDatabase, type LocalDatabase } from './localDatabase';
import { defaultKeyValueStorage, removeDentalQueryEntries, type KeyValueStorage } from './localStorageKeys';
import { CORRUPTION_ON_OPEN_MESSAGE, UNAVAILABLE_ON_OPEN_MESSAGE } from './localRecovery';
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
  /** Pauses (ms) between attempts to open a database that fails transiently. */
  openRetryDelaysMs?: readonly number[];
  sleep?: (ms: number) => Promise<void>;
}

/** Errors IndexedDB raises for a passing condition (a busy disk, an aborted open); worth another attempt. */
const TRANSIENT_ERRORS = new Set(['UnknownError', 'AbortError', 'TimeoutError']);
/**
 * Errors that mean the database itself cannot be read: Dexie's closed and
 * open-failed errors and IndexedDB's state and data errors. Anything else
 * (no IndexedDB at all, a newer schema on disk, a programming error) propagates.
 */
const UNREADABLE_ERRORS = new Set(['DatabaseClosedError', 'OpenFailedError', 'InvalidStateError', 'DataError']);
/** Pauses between attempts to open the requested database; one attempt more than there are pauses. */
const DEFAULT_RETRY_DELAYS_MS: readonly number[] = [50, 200];
/** Recovery databases of earlier releases, one per failed start, named with the Unix time of the failure. */
const TIMESTAMPED_RECOVERY = /^(.*)-recovery-\d+$/;

const shared = new Map<string, Promise<OpenedLocalDatabase>>();

type OpenFailure = 'transient' | 'unreadable' | 'other';

/** What went wrong when the requested database would not open; Dexie may wrap the IndexedDB error in `inner`. */
function classifyOpenFailure(error: unknown): OpenFailure {
  if (!(error instanceof Error)) return 'other';
  const inner: unknown = (error as { inner?: unknown }).inner;
  const names = [error.name, inner instanceof Error ? inner.name : ''];
  if (names.some((name) => TRANSIENT_ERRORS.has(name))) return 'transient';
  return UNREADABLE_ERRORS.has(error.name) ? 'unreadable' : 'other';
}

/** The one recovery database of `name`: every failed start reopens it, so what was written there is kept. */
export function recoveryDatabaseName(name: string): string {
  return `${name}-recovery`;
}

const sleepFor = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function openWithRetries(name: string, environment: OpenLocalDatabaseEnvironment): Promise<LocalDatabase> {
  const delays = environment.openRetryDelaysMs ?? DEFAULT_RETRY_DELAYS_MS;
  const sleep = environment.sleep ?? sleepFor;
  for (let attempt = 0; ; attempt += 1) {
    // A Dexie instance remembers its failed open; each attempt starts from a new one.
    const db = createLocalDatabase(name, { dexie: environment.dexie });
    try {
      await db.open();
      return db;
    } catch (error) {
      if (attempt >= delays.length || classifyOpenFailure(error) !== 'transient') throw error;
      await sleep(delays[attempt] ?? 0);
    }
  }
}

/**
 * Moves the outbox of every timestamped recovery database of `name` into `target`
 * (operations already there are left as they are), then deletes it. A database
 * that cannot be read is left for the next start; none of this blocks opening.
 */
async function drainTimestampedRecoveries(name: string, target: LocalDatabase, environment: OpenLocalDatabaseEnvironment): Promise<void> {
  const factory = (environment.dexie?.indexedDB ?? globalThis.indexedDB) as Partial<Pick<IDBFactory, 'databases'>> | undefined;
  if (typeof factory?.databases !== 'function') return;
  const listed = await factory.databases().catch(() => []);
  for (const { name: found } of listed) {
    if (!found || TIMESTAMPED_RECOVERY.exec(found)?.[1] !== name) continue;
    const old = createLocalDatabase(found, { dexie: environment.dexie });
    try {
      await old.open();
      const operations = await old.pendingOperations.toArray();
      await target.transaction('rw', target.pendingOperations, async () => {
        const present = await target.pendingOperations.bulkGet(operations.map((operation) => operation.id));
        await target.pendingOperations.bulkAdd(operations.filter((_, index) => present[index] === undefined));
      });
      await old.delete();
    } catch {
      old.close();
    }
  }
}

async function openFresh(name: string, environment: OpenLocalDatabaseEnvironment): Promise<OpenedLocalDatabase> {
  removeDentalQueryEntries(environment.storage === undefined ? defaultKeyValueStorage() : environment.storage);
  let opened: OpenedLocalDatabase;
  try {
    opened = { db: await openWithRetries(name, environment), recoveryMessage: null };
  } catch (error) {
    const failure = classifyOpenFailure(error);
    if (failure === 'other') throw error;
    const replacement = createLocalDatabase(recoveryDatabaseName(name), { dexie: environment.dexie });
    await replacement.open();
    opened = { db: replacement, recoveryMessage: failure === 'transient' ? UNAVAILABLE_ON_OPEN_MESSAGE : CORRUPTION_ON_OPEN_MESSAGE };
  }
  await drainTimestampedRecoveries(name, opened.db, environment);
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
