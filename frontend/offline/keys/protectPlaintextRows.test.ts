import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { createLocalDatabase, type LocalDatabase } from '../localDatabase';
import { DENTAL_FILE_TABLES, DENTAL_REPLICA_TABLES, LOCAL_DB_NAME } from '../schemaHistory';
import { buildLocalScopeKey } from '../scopeKey';
import { isolatedIndexedDb } from '../testDatabase';
import { activateRawDek, clearActiveCryptoKey } from './activeKey';
import { createRandomDek } from './dataKey';
import { decryptPayload, encryptPayload, isEncryptedPayload, type EncryptedPayload } from './payloadEnvelope';
import { protectDentalReplicaForScope } from './protectPlaintextRows';

const SCOPE = buildLocalScopeKey('0190a000-0000-7000-8000-00000000000a', '0190b000-0000-7000-8000-00000000000a');
const OTHER = buildLocalScopeKey('0190a000-0000-7000-8000-00000000000b', '0190b000-0000-7000-8000-00000000000a');
const PATIENTS = DENTAL_REPLICA_TABLES[0];
const FILES = DENTAL_FILE_TABLES[0];

let db: LocalDatabase;

beforeEach(async () => {
  db = createLocalDatabase(LOCAL_DB_NAME, { dexie: isolatedIndexedDb() });
  await db.open();
  await activateRawDek(SCOPE, (await createRandomDek()).raw);
});

afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

const row = (scopeKey: string, key: string, payload: unknown, updatedAt = '2026-12-01T10:00:00.000Z') => ({
  key,
  scopeKey,
  entityId: key,
  payload,
  updatedAt,
});

describe('sealing rows stored in the clear', () => {
  it('seals the plaintext rows of the scope, and leaves sealed rows and other scopes alone', async () => {
    const alreadySealed = await encryptPayload(SCOPE, { name: 'sealed' });
    await db[PATIENTS].bulkPut([row(SCOPE, 'p1', { name: 'Salma' }), row(SCOPE, 'p2', alreadySealed), row(OTHER, 'p3', { name: 'Omar' })]);
    await db[FILES].put({ ...row(SCOPE, 'f1', { fileName: 'x-ray.png' }), partyId: 'p1' });
    expect(await protectDentalReplicaForScope(db, SCOPE)).toBe(2);
    const p1 = await db[PATIENTS].get('p1');
    expect(isEncryptedPayload(p1?.payload)).toBe(true);
    expect(JSON.stringify(p1)).not.toContain('Salma');
    expect(await decryptPayload(SCOPE, p1?.payload as EncryptedPayload)).toEqual({ name: 'Salma' });
    expect((await db[PATIENTS].get('p2'))?.payload).toEqual(alreadySealed);
    expect((await db[PATIENTS].get('p3'))?.payload).toEqual({ name: 'Omar' });
    expect(isEncryptedPayload((await db[FILES].get('f1'))?.payload)).toBe(true);
    expect(await protectDentalReplicaForScope(db, SCOPE)).toBe(0);
  });

  it('never overwrites a row written while the pass was sealing', async () => {
    await db[PATIENTS].put(row(SCOPE, 'p1', { name: 'before' }));
    // A newer row lands between the read and the write: it must survive as written.
    const originalGet = db[PATIENTS].get.bind(db[PATIENTS]);
    let replaced = false;
    db[PATIENTS].get = (async (key: string) => {
      if (!replaced) {
        replaced = true;
        await db[PATIENTS].put(row(SCOPE, 'p1', { name: 'newer' }, '2026-12-02T10:00:00.000Z'));
      }
      return originalGet(key);
    }) as typeof db[typeof PATIENTS]['get'];
    expect(await protectDentalReplicaForScope(db, SCOPE)).toBe(0);
    expect((await originalGet('p1'))?.payload).toEqual({ name: 'newer' });
  });

  it('needs the scope key to be active', async () => {
    clearActiveCryptoKey();
    await expect(protectDentalReplicaForScope(db, SCOPE)).rejects.toThrow('CRYPTO_NOT_READY');
  });
});
