import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, describe, expect, it } from 'vitest';
import { createLocalDatabase } from './localDatabase';
import { openLocalDatabase, type LocalDatabaseHandle } from './localDatabaseHandle';
import type { PendingOperationRow } from './localRows';
import { markingCipher, memoryStorage } from './testLocalEnvironment';

const SCOPE = '0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b:0190a1b2-c3d4-7e5f-9a6b-000000000001';
const NOW = new Date('2026-03-04T05:06:07.000Z');

const handles: LocalDatabaseHandle[] = [];
afterEach(async () => {
  for (const handle of handles.splice(0)) await handle.close();
});

interface FailingFactory {
  factory: IDBFactory;
  /** Attempts to open the broken database so far. */
  attempts: () => number;
}

/** An IndexedDB whose open of `broken` throws `error` for the first `failures` attempts. */
function factoryFailingOn(broken: string, error: Error, failures = Infinity, factory = new IDBFactory()): FailingFactory {
  const open = factory.open.bind(factory);
  let attempts = 0;
  factory.open = (name: string, version?: number) => {
    if (name === broken) {
      attempts += 1;
      if (attempts <= failures) throw error;
    }
    return open(name, version);
  };
  return { factory, attempts: () => attempts };
}

async function open(indexedDB: IDBFactory = new IDBFactory(), storage = memoryStorage(), sleep = async (_ms: number) => {}): Promise<LocalDatabaseHandle> {
  const handle = await openLocalDatabase({ cipher: markingCipher(null), storage, storageManager: null, now: () => NOW, sleep, dexie: { indexedDB, IDBKeyRange } });
  handles.push(handle);
  return handle;
}

function operation(id: string, status: string): PendingOperationRow {
  return { id, scopeKey: SCOPE, status, payload: { id } };
}

const CORRUPTED = 'Local data was corrupted on open. Pending sales were salvaged where possible.';
const UNAVAILABLE = 'Local data could not be opened, so a separate recovery store is in use. Nothing was deleted; the saved data will be opened again at the next start.';

describe('openLocalDatabase', () => {
  it('shares one open database between handles, each with its own active scope', async () => {
    const first = await open();
    const second = await open();
    expect(second.database()).toBe(first.database());
    await first.setActiveScope(SCOPE);
    expect(second.activeScopeKey()).toBeNull();
  });

  it('opens a new database after the shared one is closed', async () => {
    const first = await open();
    await first.close();
    const second = await open();
    expect(second.database()).not.toBe(first.database());
    expect(second.database().isOpen()).toBe(true);
  });

  it('drops the old per-query dental cache from local storage', async () => {
    const storage = memoryStorage({ 'orvane.dentalQuery:a': '1', 'orvane.deviceId:x': 'kept' });
    await open(new IDBFactory(), storage);
    expect([...storage.entries.keys()]).toEqual(['orvane.deviceId:x']);
  });

  // Dexie retries an UnknownError once by itself, so attempts are counted by the pauses between them.
  it.each<[string, Error, number, number[], string, string | null]>([
    ['a transient error that clears', new DOMException('aborted', 'AbortError'), 1, [50], 'orvane-local', null],
    ['a transient error that persists', new DOMException('timed out', 'TimeoutError'), Infinity, [50, 200], 'orvane-local-recovery', UNAVAILABLE],
    ['an unknown error that persists', new DOMException('busy', 'UnknownError'), Infinity, [50, 200], 'orvane-local-recovery', UNAVAILABLE],
    ['an unreadable database', new DOMException('unreadable', 'InvalidStateError'), Infinity, [], 'orvane-local-recovery', CORRUPTED],
  ])('after %s opens the right database and tells the scope why', async (_case, error, failures, pauses, name, message) => {
    const failing = factoryFailingOn('orvane-local', error, failures);
    const slept: number[] = [];
    const handle = await open(failing.factory, memoryStorage(), async (ms) => void slept.push(ms));
    expect(handle.database().name).toBe(name);
    expect(slept).toEqual(pauses);
    await handle.setActiveScope(SCOPE);
    expect(await handle.getState()).toMatchObject({ recoveryMessage: message, schemaVersion: 13 });
  });

  it('reopens the same recovery database at the next failed start, keeping what was written there', async () => {
    const { factory } = factoryFailingOn('orvane-local', new DOMException('unreadable', 'InvalidStateError'));
    const first = await open(factory);
    await first.database().pendingOperations.add(operation('op-1', 'pending'));
    await first.close();
    const second = await open(factory);
    expect(second.database().name).toBe('orvane-local-recovery');
    await second.setActiveScope(SCOPE);
    expect((await second.listPending()).map((row) => row.id)).toEqual(['op-1']);
    expect((await factory.databases()).map((db) => db.name)).toEqual(['orvane-local-recovery']);
  });

  it('drains the timestamped recovery databases of earlier releases into the opened one, keeping live operations', async () => {
    const factory = new IDBFactory();
    const seed = async (name: string, rows: PendingOperationRow[]) => {
      const db = createLocalDatabase(name, { dexie: { indexedDB: factory, IDBKeyRange } });
      await db.pendingOperations.bulkAdd(rows);
      db.close();
    };
    await seed('orvane-local', [operation('op-live', 'pending')]);
    await seed('orvane-local-recovery-1700000000000', [operation('op-live', 'failed'), operation('op-stray', 'pending')]);
    await seed('orvane-local-recovery-1700000000001', [operation('op-later', 'pending')]);
    await seed('other-recovery-1700000000000', [operation('op-other', 'pending')]);
    const handle = await open(factory);
    await handle.setActiveScope(SCOPE);
    const pending = await handle.listPending();
    expect(pending.map((row) => [row.id, row.status]).sort()).toEqual([
      ['op-later', 'pending'],
      ['op-live', 'pending'],
      ['op-stray', 'pending'],
    ]);
    expect((await factory.databases()).map((db) => db.name).sort()).toEqual(['orvane-local', 'other-recovery-1700000000000']);
  });

  it('lets other open failures through without retrying', async () => {
    const failing = factoryFailingOn('orvane-local', new TypeError('no IndexedDB here'));
    await expect(open(failing.factory)).rejects.toThrow('no IndexedDB here');
    expect(failing.attempts()).toBe(1);
  });
});
