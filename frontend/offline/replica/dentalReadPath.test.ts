import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activateRawDek, clearActiveCryptoKey } from '../keys/activeKey';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { cachedDocumentKey } from '../referenceData';
import { ensureScopeMeta } from '../scopeMeta';
import { isolatedIndexedDb } from '../testDatabase';
import { TEST_SCOPE } from '../sync/testSyncSupport';
import { DentalReadError, dentalCacheKey, readDentalQuery, type DentalQuery } from './dentalReadPath';
import { updateDentalSyncMeta } from './replicaStore';

let db: LocalDatabase;
let online: boolean;

beforeEach(async () => {
  db = createLocalDatabase('read-path-test', { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, TEST_SCOPE);
  await activateRawDek(TEST_SCOPE, new Uint8Array(32).fill(5));
  online = true;
});

afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

const env = () => ({ database: db, scopeKey: TEST_SCOPE, online: () => online, mirrorActive: () => true, now: () => new Date('2026-12-13T10:00:00.000Z') });

function query(overrides: Partial<DentalQuery<string>> = {}): DentalQuery<string> {
  return {
    cacheKey: dentalCacheKey(['dental', 'patients', { q: 'am' }]),
    fetch: async () => 'from network',
    local: async () => 'from replica',
    ...overrides,
  };
}

const notSynced = async (): Promise<string> => {
  throw new DentalReadError('DENTAL_OFFLINE_NOT_SYNCED');
};

describe('the dental read path', () => {
  it('answers from the bootstrapped replica, online and offline', async () => {
    await updateDentalSyncMeta(db, TEST_SCOPE, { dentalBootstrapComplete: true, dentalLastSyncAt: '2026-12-13T09:00:00.000Z' });
    expect(await readDentalQuery(query(), env())).toEqual({ data: 'from replica', meta: { syncedAt: '2026-12-13T09:00:00.000Z', fromCache: false } });
    online = false;
    expect((await readDentalQuery(query(), env())).meta.fromCache).toBe(true);
  });

  it('keeps a sealed copy of network answers and answers it when the network fails or is gone', async () => {
    expect(await readDentalQuery(query(), env())).toMatchObject({ data: 'from network', meta: { fromCache: false } });
    const stored = await db.cachedDocuments.toArray();
    expect(JSON.stringify(stored)).not.toContain('from network');
    online = false;
    expect(await readDentalQuery(query({ local: notSynced }), env())).toEqual({ data: 'from network', meta: { syncedAt: '2026-12-13T10:00:00.000Z', fromCache: true } });
    online = true;
    const failing = query({ fetch: async () => Promise.reject(new Error('HTTP_503')) });
    expect(await readDentalQuery(failing, env())).toMatchObject({ data: 'from network', meta: { fromCache: true } });
  });

  it.each([
    ['offline without the key', false, false, 'CRYPTO_NOT_READY'],
    ['offline with nothing stored', false, true, 'DENTAL_OFFLINE_NOT_SYNCED'],
  ])('fails %s', async (_case, isOnline, keyActive, code) => {
    online = isOnline;
    if (!keyActive) clearActiveCryptoKey();
    await expect(readDentalQuery(query({ local: notSynced }), env())).rejects.toMatchObject({ code });
  });

  it('falls through to the network online when the replica cannot build the answer, and turns unexpected local failures into a data error', async () => {
    await updateDentalSyncMeta(db, TEST_SCOPE, { dentalBootstrapComplete: true });
    expect((await readDentalQuery(query({ local: notSynced }), env())).data).toBe('from network');
    await expect(readDentalQuery(query({ local: async () => Promise.reject(new TypeError('x')) }), env())).rejects.toMatchObject({ code: 'OFFLINE_DATA_ERROR' });
  });

  it('drops a stored copy that is not sealed', async () => {
    const documentId = `dental-query:${query().cacheKey}`;
    await db.cachedDocuments.put({ key: cachedDocumentKey(TEST_SCOPE, documentId), scopeKey: TEST_SCOPE, documentId, payload: { cacheKey: query().cacheKey, syncedAt: '', data: 'plain' }, cachedAt: '' });
    online = false;
    await expect(readDentalQuery(query({ local: notSynced }), env())).rejects.toMatchObject({ code: 'DENTAL_OFFLINE_NOT_SYNCED' });
    expect(await db.cachedDocuments.count()).toBe(0);
  });
});
