/** The patients' reads (list and detail) and writes (create, update, delete) along the path the device's state allows. */
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { DETAIL_STALE_TIME_MS, DIRECTORY_STALE_TIME_MS } from '../../../foundation/query/queryPolicy';
import { localReplicaOf, type ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { searchLocalPatients } from './patientDirectory';
import { detailFromRow, type DentalPatientDetail, type DentalPatientList } from './patientRecords';
import {
  CreateDentalPatientRequestSchema,
  UpdateDentalPatientRequestSchema,
  type CreateDentalPatientInput,
  type UpdateDentalPatientInput,
} from './patientRequests';
import { enqueuePatientUpdateForOlderQueue } from './patientOlderQueue';
import { createPatientOnline, deletePatientOnline, getPatientOnline, listPatientsOnline, updatePatientOnline } from './patientsApi';
import {
  createPatientOffline,
  deletePatientOffline,
  forgetOnlinePatient,
  keepOnlinePatient,
  updatePatientOffline,
} from './patientWriters';
import { readReplicaPayload } from '../../../offline/pending/replicaRows';
import { DENTAL_OFFLINE_NOT_SYNCED, DentalReadError, type DentalReadResult } from '../../../offline/replica/dentalReadPath';
import { createUuidV7 } from '../../../offline/uuidV7';
import { dentalKeys } from '../../shared/data/dentalQueryKeys';
import { refreshesAfterPatientChange } from './patientQueries';
import { refreshActive } from '../../shared/data/useSyncedChangeRefresh';
import { useDentalQuery } from '../../shared/data/useDentalQuery';

function tenantOf(access: ClinicDataAccess): string {
  if (!access.tenantId) throw new Error('No clinic is selected');
  return access.tenantId;
}

export function usePatientsList(access: ClinicDataAccess, q: string) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<DentalPatientList>({
    access,
    queryKey: dentalKeys.patients(tenant, { q }),
    fetch: () => listPatientsOnline(tenant, q),
    local: () => {
      const { database, scopeKey } = localReplicaOf(access);
      return searchLocalPatients(database, scopeKey, q);
    },
    staleTime: DIRECTORY_STALE_TIME_MS,
    keepPrevious: true,
  });
}

async function readLocalPatient(access: ClinicDataAccess, partyId: string): Promise<DentalPatientDetail> {
  const { database, scopeKey } = localReplicaOf(access);
  const row = await readReplicaPayload(database, scopeKey, 'dentalPatients', partyId);
  const detail = row ? detailFromRow(row) : null;
  if (!detail) throw new DentalReadError(DENTAL_OFFLINE_NOT_SYNCED);
  return detail;
}

export function usePatientDetail(access: ClinicDataAccess, partyId: string) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<DentalPatientDetail>({
    access,
    queryKey: dentalKeys.patient(tenant, partyId),
    fetch: () => getPatientOnline(tenant, partyId),
    local: () => readLocalPatient(access, partyId),
    staleTime: DETAIL_STALE_TIME_MS,
  });
}

/** Whether changes can be made now: online, or offline with a way to keep them. */
export function canChangePatients(access: ClinicDataAccess): boolean {
  return access.online || access.offlineWrite !== null;
}

function putDetail(queryClient: QueryClient, tenant: string, detail: DentalPatientDetail): void {
  const answer: DentalReadResult<DentalPatientDetail> = { data: detail, meta: { syncedAt: new Date().toISOString(), fromCache: false } };
  queryClient.setQueryData([...dentalKeys.patient(tenant, detail.partyId)], answer);
}

/** Online: posted with an id made here (the retry key); offline: queued and read back from the replica. */
export async function createPatient(access: ClinicDataAccess, input: CreateDentalPatientInput): Promise<DentalPatientDetail> {
  if (access.offlineWrite) {
    const summary = await createPatientOffline(access.offlineWrite, input);
    return readLocalPatient(access, summary.partyId);
  }
  const body = CreateDentalPatientRequestSchema.parse({ ...input, id: createUuidV7() });
  const detail = await createPatientOnline(tenantOf(access), { ...body, id: body.id as string });
  await keepOnlinePatient(access.replica, detail);
  return detail;
}

export async function updatePatient(access: ClinicDataAccess, partyId: string, input: UpdateDentalPatientInput): Promise<DentalPatientDetail | null> {
  if (access.offlineWrite) {
    await updatePatientOffline(access.offlineWrite, partyId, input);
    return readLocalPatient(access, partyId);
  }
  const body = UpdateDentalPatientRequestSchema.parse(input);
  if (!access.online && access.olderQueue) {
    await enqueuePatientUpdateForOlderQueue(access.olderQueue, { partyId, body });
    return readLocalPatient(access, partyId).catch(() => null);
  }
  const detail = await updatePatientOnline(tenantOf(access), partyId, body);
  await keepOnlinePatient(access.replica, detail);
  return detail;
}

export async function deletePatient(access: ClinicDataAccess, partyId: string): Promise<void> {
  if (access.offlineWrite) return deletePatientOffline(access.offlineWrite, partyId);
  await deletePatientOnline(tenantOf(access), partyId);
  await forgetOnlinePatient(access.replica, partyId);
}

/** After a change of one patient: its detail in the cache (when known), then the views the change touches. */
export function usePatientChangeRefresh(access: ClinicDataAccess) {
  const queryClient = useQueryClient();
  return (partyId: string, detail: DentalPatientDetail | null, removed = false): Promise<unknown> => {
    const tenant = access.tenantId ?? '';
    if (removed) queryClient.removeQueries({ queryKey: [...dentalKeys.patient(tenant, partyId)] });
    else if (detail) putDetail(queryClient, tenant, detail);
    return refreshActive(queryClient, refreshesAfterPatientChange(tenant, partyId));
  };
}
