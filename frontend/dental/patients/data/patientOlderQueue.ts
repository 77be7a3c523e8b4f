/**
 * A patient edit on a device offline without the sync engine's new writes:
 * queued for the older online queue, with the edit merged into the patient's
 * replica row in the same transaction.
 */
import { enqueueOlderQueueChange, type OlderQueueContext } from '../../../offline/pending/olderClients';
import { readEntity } from '../../../offline/pending/localEntities';
import type { PendingOperationRecord } from '../../../offline/pending/pendingOperationRecord';
import { sealedPut, type ReplicaChange } from '../../../offline/pending/replicaChanges';

type Body = Record<string, unknown>;

async function mergedPatientRow(context: OlderQueueContext, partyId: string, body: Body): Promise<ReplicaChange[]> {
  const current = await readEntity(context, 'dentalPatients', partyId);
  if (!current) return [];
  const updatedAt = (context.now?.() ?? new Date()).toISOString();
  return [await sealedPut(context, 'dentalPatients', 'patient', partyId, { ...current, ...body, updatedAt })];
}

export function enqueuePatientUpdateForOlderQueue(context: OlderQueueContext, input: { partyId: string; body: Body }): Promise<PendingOperationRecord> {
  return enqueueOlderQueueChange(context, 'dental.patient.update', { partyId: input.partyId, body: input.body }, () => mergedPatientRow(context, input.partyId, input.body));
}
