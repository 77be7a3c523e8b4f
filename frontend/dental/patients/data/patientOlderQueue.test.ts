import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { clearActiveCryptoKey } from '../../../offline/keys/activeKey';
import type { LocalDatabase } from '../../../offline/localDatabase';
import { readEntity, upsertLocalEntity } from '../../../offline/pending/localEntities';
import type { OlderQueueContext } from '../../../offline/pending/olderClients';
import { activateScopeKey, openScopedDatabase, testWriteContext } from '../../../offline/pending/testPendingEnvironment';
import { enqueuePatientUpdateForOlderQueue } from './patientOlderQueue';

const PATIENT = '0190e000-0000-7000-8000-000000000001';
const NOW = new Date('2026-03-01T09:00:00.000Z');

let db: LocalDatabase;
let context: OlderQueueContext;
beforeEach(async () => {
  db = await openScopedDatabase();
  await activateScopeKey();
  context = { ...testWriteContext(db, { now: () => NOW }), isOffline: () => false };
});
afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

describe('a patient edit for the older queue', () => {
  it('merges a patient edit into the patient’s replica row', async () => {
    await upsertLocalEntity(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma', phone: '0500' });
    const record = await enqueuePatientUpdateForOlderQueue(context, { partyId: PATIENT, body: { phone: '0599' } });
    expect(record).toMatchObject({ kind: 'dental.patient.update', entityType: 'patient', entityId: PATIENT });
    expect(await readEntity(context, 'dentalPatients', PATIENT)).toMatchObject({ name: 'Salma', phone: '0599', updatedAt: NOW.toISOString() });
  });
});
