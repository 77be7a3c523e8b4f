import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, describe, expect, it } from 'vitest';
import { openLocalDatabase, type LocalDatabaseHandle } from './localDatabaseHandle';
import { markingCipher, memoryStorage } from './testLocalEnvironment';

const SCOPE = '0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b:0190a1b2-c3d4-7e5f-9a6b-000000000001';
const NOW = new Date('2026-03-04T05:06:07.000Z');

const handles: LocalDatabaseHandle[] = [];
afterEach(async () => {
  for (const handle of handles.splice(0)) await handle.close();
});

/** An IndexedDB whose open of `broken` fails the way it does for an unreadable database. */
function factoryFailingOn(broken: string, error: Error): IDBFactory {
  const factory = new IDBFactory();
  const open = factory.open.bind(factory);
  factory.open = (name: string, version?: number) => {
    if (name === broken) throw error;
    return open(name, version);
  };
  return factory;
}

async function open(indexedDB: IDBFactory = new IDBFactory(), storage = memoryStorage()): Promise<LocalDatabaseHandle> {
  const handle = await openLocalDatabase({ cipher: markingCipher(null), storage, storageManager: null, now: () => NOW, dexie: { indexedDB, IDBKeyRange } });
  handles.push(handle);
  return handle;
}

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

  it('replaces a database that cannot be opened with a fresh recovery database and tells the scope', async () => {
    const handle = await open(factoryFailingOn('orvane-local', new DOMException('unreadable', 'UnknownError')));
    expect(handle.database().name).toBe(`orvane-local-recovery-${NOW.getTime()}`);
    await handle.setActiveScope(SCOPE);
    expect(await handle.getState()).toMatchObject({
      recoveryMessage: 'Local data was corrupted on open. Pending sales were salvaged where possible.',
      schemaVersion: 13,
    });
  });

  it('lets other open failures through', async () => {
    await expect(open(factoryFailingOn('orvane-local', new TypeError('no IndexedDB here')))).rejects.toThrow('no IndexedDB here');
  });
});
