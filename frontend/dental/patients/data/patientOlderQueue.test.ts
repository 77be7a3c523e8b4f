import { describe, expect, it } from 'vitest';
import { readEntity, upsertLocalEntity } from '../../../offline/pending/localEntities';
import type { OlderQueueContext } from '../../../offline/pending/olderClients';
import { offlineWriteFixture } from '../../../offline/pending/testPendingEnvironment';
import { enqueuePatientUpdateForOlderQueue } from './patientOlderQueue';

const PATIENT = '0190e000-0000-7000-8000-000000000001';
const NOW = new Date('2026-03-01T09:00:00.000Z');

const fixture = offlineWriteFixture(NOW);
const olderQueueContext = (): OlderQueueContext => ({ ...fixture.context, isOffline: () => false });

describe('a patient edit for the older queue', () => {
  it('merges a patient edit into the patient’s replica row', async () => {
    const context = olderQueueContext();
    await upsertLocalEntity(context, 'dentalPatients', 'patient', PATIENT, { partyId: PATIENT, name: 'Salma', phone: '0500' });
    const record = await enqueuePatientUpdateForOlderQueue(context, { partyId: PATIENT, body: { phone: '0599' } });
    expect(record).toMatchObject({ kind: 'dental.patient.update', entityType: 'patient', entityId: PATIENT });
    expect(await readEntity(context, 'dentalPatients', PATIENT)).toMatchObject({ name: 'Salma', phone: '0599', updatedAt: NOW.toISOString() });
  });
});
