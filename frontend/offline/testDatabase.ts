/** Test helper: each call gets its own in-memory IndexedDB, so tests share no state. */
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import type { DexieOptions } from 'dexie';

export function isolatedIndexedDb(): DexieOptions {
  return { indexedDB: new IDBFactory(), IDBKeyRange };
}
