/**
 * The doctors' reads (list, detail with amounts, payments, specialty
 * catalogue) over the read path, and their writes along the path the device's
 * state allows: online the clinic service (answers kept in the replica),
 * offline the offline writers.
 */
import { useQueryClient } from '@tanstack/react-query';
import { isApiError } from '../../../foundation/api/apiError';
import { DETAIL_STALE_TIME_MS, DIRECTORY_STALE_TIME_MS, FINANCIAL_STALE_TIME_MS } from '../../../foundation/query/queryPolicy';
import { DENTAL_OFFLINE_NOT_SYNCED, DentalReadError } from '../../../offline/replica/dentalReadPath';
import { createUuidV7 } from '../../../offline/uuidV7';
import { localReplicaOf, type ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { refreshActive } from '../../shared/data/useSyncedChangeRefresh';
import { useDentalQuery } from '../../shared/data/useDentalQuery';
import type { DentalDoctorDetail, DentalDoctorList, DentalDoctorPayment, DentalDoctorService, DentalSpecialty } from './doctorRecords';
import {
  CreateDentalDoctorRequestSchema,
  CreateDoctorPaymentRequestSchema,
  DoctorServiceInputSchema,
  DoctorServiceUpdateSchema,
  ReverseDoctorPaymentRequestSchema,
  UpdateDentalDoctorRequestSchema,
  type CreateDentalDoctorInput,
  type DoctorServiceInputValues,
  type DoctorServiceUpdate,
  type UpdateDentalDoctorInput,
} from './doctorRequests';
import { readLocalDoctor, readLocalDoctorPayments, readLocalSpecialties, searchLocalDoctors } from './doctorLocal';
import { doctorKeys, refreshesAfterDoctorChange, refreshesAfterDoctorPaymentChange } from './doctorQueries';
import type { SummaryMoney } from './doctorSummary';
import {
  addDoctorServiceOnline,
  changeDoctorServiceOnline,
  createDoctorOnline,
  deleteDoctorOnline,
  disableDoctorServiceOnline,
  getDoctorOnline,
  listDoctorPaymentsOnline,
  listDoctorsOnline,
  listSpecialtiesOnline,
  recordDoctorPaymentOnline,
  reverseDoctorPaymentOnline,
  updateDoctorOnline,
} from './doctorsApi';
import {
  addDoctorServiceOffline,
  changeDoctorServiceOffline,
  createDoctorOffline,
  deleteDoctorOffline,
  disableDoctorServiceOffline,
  forgetOnlineDoctor,
  keepOnlineDoctor,
  keepOnlineDoctorPayment,
  recordDoctorPaymentOffline,
  reverseDoctorPaymentOffline,
  updateDoctorOffline,
  type RecordDoctorPaymentInput,
} from './doctorWriters';

function tenantOf(access: ClinicDataAccess): string {
  if (!access.tenantId) throw new Error('No clinic is selected');
  return access.tenantId;
}

export function useDoctorsList(access: ClinicDataAccess, q: string) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<DentalDoctorList>({
    access,
    queryKey: doctorKeys.list(tenant, { q }),
    fetch: () => listDoctorsOnline(tenant, q),
    local: () => {
      const { database, scopeKey } = localReplicaOf(access);
      return searchLocalDoctors(database, scopeKey, q);
    },
    staleTime: DIRECTORY_STALE_TIME_MS,
    keepPrevious: true,
  });
}

async function readLocalDoctorOrFail(access: ClinicDataAccess, partyId: string, money: SummaryMoney | null): Promise<DentalDoctorDetail> {
  const { database, scopeKey } = localReplicaOf(access);
  const doctor = await readLocalDoctor(database, scopeKey, partyId, money);
  if (!doctor) throw new DentalReadError(DENTAL_OFFLINE_NOT_SYNCED);
  return doctor;
}

/** The doctor; its amounts only for users who may see them (`money` given), computed from the replica offline. */
export function useDoctorDetail(access: ClinicDataAccess, partyId: string, money: SummaryMoney | null) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<DentalDoctorDetail>({
    access,
    queryKey: doctorKeys.detail(tenant, partyId),
    fetch: async () => {
      const doctor = await getDoctorOnline(tenant, partyId);
      return money ? doctor : { ...doctor, financialSummary: null, workHistory: [] };
    },
    local: () => readLocalDoctorOrFail(access, partyId, money),
    staleTime: DETAIL_STALE_TIME_MS,
  });
}

export function useDoctorPayments(access: ClinicDataAccess, partyId: string, enabled: boolean) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<DentalDoctorPayment[]>({
    access,
    queryKey: doctorKeys.payments(tenant, partyId),
    fetch: () => listDoctorPaymentsOnline(tenant, partyId),
    local: () => {
      const { database, scopeKey } = localReplicaOf(access);
      return readLocalDoctorPayments(database, scopeKey, partyId);
    },
    staleTime: FINANCIAL_STALE_TIME_MS,
    enabled,
  });
}

export function useSpecialtyCatalog(access: ClinicDataAccess) {
  const tenant = access.tenantId ?? '';
  return useDentalQuery<DentalSpecialty[]>({
    access,
    queryKey: doctorKeys.specialtyCatalog(tenant),
    fetch: () => listSpecialtiesOnline(tenant),
    local: () => {
      const { database, scopeKey } = localReplicaOf(access);
      return readLocalSpecialties(database, scopeKey);
    },
    staleTime: DIRECTORY_STALE_TIME_MS,
  });
}

/** Whether changes can be made now: online, or offline with a way to keep them. */
export function canChangeDoctors(access: ClinicDataAccess): boolean {
  return access.online || access.offlineWrite !== null;
}

/** Online: posted with the doctor's and its services' ids made here (the doctor's id is the retry key); offline: queued. */
export async function createDoctor(access: ClinicDataAccess, input: CreateDentalDoctorInput): Promise<DentalDoctorDetail> {
  if (access.offlineWrite) return createDoctorOffline(access.offlineWrite, input);
  const body = CreateDentalDoctorRequestSchema.parse(input);
  const doctor = await createDoctorOnline(tenantOf(access), { ...body, id: createUuidV7(), serviceIds: body.services.map(() => createUuidV7()) });
  await keepOnlineDoctor(access.replica, doctor);
  return doctor;
}

export async function updateDoctor(access: ClinicDataAccess, partyId: string, input: UpdateDentalDoctorInput): Promise<void> {
  if (access.offlineWrite) return void (await updateDoctorOffline(access.offlineWrite, partyId, input));
  const doctor = await updateDoctorOnline(tenantOf(access), partyId, UpdateDentalDoctorRequestSchema.parse(input));
  await keepOnlineDoctor(access.replica, doctor);
}

export async function deleteDoctor(access: ClinicDataAccess, partyId: string): Promise<void> {
  if (access.offlineWrite) return deleteDoctorOffline(access.offlineWrite, partyId);
  await deleteDoctorOnline(tenantOf(access), partyId);
  await forgetOnlineDoctor(access.replica, partyId);
}

export async function addDoctorService(access: ClinicDataAccess, partyId: string, input: DoctorServiceInputValues): Promise<DentalDoctorService> {
  if (access.offlineWrite) return addDoctorServiceOffline(access.offlineWrite, partyId, input);
  return addDoctorServiceOnline(tenantOf(access), partyId, { ...DoctorServiceInputSchema.parse(input), id: createUuidV7() });
}

export async function changeDoctorService(access: ClinicDataAccess, partyId: string, serviceId: string, input: DoctorServiceUpdate): Promise<DentalDoctorService> {
  if (access.offlineWrite) return changeDoctorServiceOffline(access.offlineWrite, partyId, serviceId, input);
  return changeDoctorServiceOnline(tenantOf(access), partyId, serviceId, DoctorServiceUpdateSchema.parse(input));
}

export async function disableDoctorService(access: ClinicDataAccess, partyId: string, serviceId: string): Promise<void> {
  if (access.offlineWrite) return void (await disableDoctorServiceOffline(access.offlineWrite, partyId, serviceId));
  await disableDoctorServiceOnline(tenantOf(access), partyId, serviceId);
}

export async function recordDoctorPayment(access: ClinicDataAccess, partyId: string, input: RecordDoctorPaymentInput, money: SummaryMoney): Promise<DentalDoctorPayment> {
  const withKey = { ...input, idempotencyKey: input.idempotencyKey ?? createUuidV7() };
  if (access.offlineWrite) return recordDoctorPaymentOffline(access.offlineWrite, partyId, withKey, money);
  const payment = await recordDoctorPaymentOnline(tenantOf(access), partyId, CreateDoctorPaymentRequestSchema.parse(withKey));
  await keepOnlineDoctorPayment(access.replica, payment);
  return payment;
}

export async function reverseDoctorPayment(access: ClinicDataAccess, partyId: string, paymentId: string): Promise<void> {
  if (access.offlineWrite) return void (await reverseDoctorPaymentOffline(access.offlineWrite, partyId, paymentId));
  const payment = await reverseDoctorPaymentOnline(tenantOf(access), partyId, paymentId, ReverseDoctorPaymentRequestSchema.parse({ idempotencyKey: createUuidV7() }));
  await keepOnlineDoctorPayment(access.replica, payment);
}

/** After a change of one doctor: the views the change touches (the detail dropped when the doctor is gone). */
export function useDoctorChangeRefresh(access: ClinicDataAccess) {
  const queryClient = useQueryClient();
  return (partyId: string, removed = false): Promise<unknown> => {
    const tenant = access.tenantId ?? '';
    if (removed) queryClient.removeQueries({ queryKey: [...doctorKeys.detail(tenant, partyId)] });
    return refreshActive(queryClient, refreshesAfterDoctorChange(tenant, partyId));
  };
}

export function useDoctorPaymentRefresh(access: ClinicDataAccess) {
  const queryClient = useQueryClient();
  return (partyId: string): Promise<unknown> => refreshActive(queryClient, refreshesAfterDoctorPaymentChange(access.tenantId ?? '', partyId));
}

export type DoctorServiceStep =
  | { kind: 'add'; body: DoctorServiceInputValues }
  | { kind: 'change'; serviceId: string; body: DoctorServiceUpdate }
  | { kind: 'disable'; serviceId: string };

/** An edit whose later requests failed after earlier ones were saved: how many of them were. */
export class DoctorEditIncomplete extends Error {
  constructor(
    readonly saved: number,
    readonly total: number,
    readonly failure: unknown,
  ) {
    super(`Saved ${saved} of ${total} changes`);
    this.name = 'DoctorEditIncomplete';
  }
}

/**
 * Saves a checked edit: the doctor's update, then each service step, in order.
 * A failure after the first request reports how far the save came, so the form
 * can re-read the doctor and say what was saved.
 */
export async function applyDoctorEdit(access: ClinicDataAccess, partyId: string, plan: { doctor: UpdateDentalDoctorInput; services: readonly DoctorServiceStep[] }): Promise<void> {
  const steps: (() => Promise<unknown>)[] = [
    () => updateDoctor(access, partyId, plan.doctor),
    ...plan.services.map((step) => () => {
      if (step.kind === 'add') return addDoctorService(access, partyId, step.body);
      if (step.kind === 'change') return changeDoctorService(access, partyId, step.serviceId, step.body);
      return disableDoctorService(access, partyId, step.serviceId);
    }),
  ];
  for (const [index, step] of steps.entries()) {
    try {
      await step();
    } catch (error) {
      if (index === 0) throw error;
      throw new DoctorEditIncomplete(index, steps.length, error);
    }
  }
}

/** The fields the service named when it refused a doctor request (none for other failures). */
export function refusedFieldsOf(error: unknown): readonly { field: string }[] {
  return isApiError(error) ? error.fieldErrors : [];
}
