import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activateRawDek, clearActiveCryptoKey } from '../keys/activeKey';
import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { ensureScopeMeta } from '../scopeMeta';
import { isolatedIndexedDb } from '../testDatabase';
import { TEST_SCOPE } from '../sync/testSyncSupport';
import { applyDentalBootstrapChunk, applyDentalPullChanges, getDentalSyncMeta, listLocalDentalRows, replicaEntityIdsForRows } from './replicaStore';

let db: LocalDatabase;

beforeEach(async () => {
  db = createLocalDatabase('replica-store-test', { dexie: isolatedIndexedDb() });
  await db.open();
  await ensureScopeMeta(db, TEST_SCOPE);
  await activateRawDek(TEST_SCOPE, new Uint8Array(32).fill(9));
});

afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

describe('the replica store', () => {
  it.each([
    [{ nextCursor: 'w2:5', latestEventId: '9' }, 'w2:5'],
    [{ nextCursor: null, latestEventId: '9' }, '9'],
  ])('completes a bootstrap with %j → cursor %s (an explicit cursor wins)', async (cursors, expected) => {
    await applyDentalPullChanges(db, TEST_SCOPE, [], { ...cursors, markBootstrapComplete: true });
    expect(await getDentalSyncMeta(db, TEST_SCOPE)).toMatchObject({ dentalSyncCursor: expected, dentalBootstrapComplete: true, dentalSyncState: 'READY' });
  });

  it('deletes an archived catalog treatment instead of storing it, from a page and from a pull', async () => {
    const row = { id: 'c1', entryKey: 'custom-crown-1', nameEn: 'Crown', nameAr: 'تاج' };
    await applyDentalBootstrapChunk(db, TEST_SCOPE, 'catalog_treatment', [row, { ...row, id: 'c2', archivedAt: '2026-01-01T00:00:00Z' }]);
    expect((await listLocalDentalRows(db, TEST_SCOPE, 'dentalCatalog')).map((entry) => entry.id)).toEqual(['c1']);
    await applyDentalPullChanges(db, TEST_SCOPE, [
      { id: '7', entityType: 'catalog_treatment', entityId: 'c1', op: 'upsert', payload: { ...row, archivedAt: '2026-02-01T00:00:00Z' }, createdAt: '2026-02-01T00:00:00Z' },
    ]);
    expect(await listLocalDentalRows(db, TEST_SCOPE, 'dentalCatalog')).toEqual([]);
    expect(replicaEntityIdsForRows('catalog_treatment', [row, { ...row, archivedAt: 'x' }])).toEqual(['catalog_treatment:c1']);
  });
});
