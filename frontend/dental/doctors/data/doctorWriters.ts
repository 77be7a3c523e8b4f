/**
 * The doctors' offline writers: a doctor created, changed or deleted, a
 * service added, changed or disabled, a payment recorded or reversed. Each
 * checks the key and its permission, reads the doctor (else
 * "DENTAL_DOCTOR_NOT_FOUND"), reads its body with the service's checks, and
 * queues its operation together with its replica change, waiting for what is
 * still queued for the doctor and the service or payment it names. Services
 * live in their doctor's row; a payment is a provisional row until the
 * service's arrives.
 */
import type { LocalDatabase } from '../../../offline/localDatabase';
import type { DentalRow } from '../../../offline/localRows';
import { decryptRowPayload } from '../../../offline/keys/storageHelpers';
import { readEntity, readEntityOrFail, type ReplicaWriteTarget } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { sealedProvisionalPut, sealedPut, writeReplicaChanges, type ReplicaChange } from '../../../offline/pending/replicaChanges';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import { buildReplicaRow, DENTAL_ENTITY_TABLES, isLiveReplicaPayload, replicaRowKey, replicaTable } from '../../../offline/pending/replicaRows';
import type { LocalScopeKey } from '../../../offline/scopeKey';
import { createUuidV7 } from '../../../offline/uuidV7';
import { forgetOnlineRow, keepOnlineRow, queueAreaChange, startOfflineWrite, validatedBody, writeTimeOf } from '../../shared/data/offlineWriter';
import { doctorFromRow, paymentFromRow, rowFromDoctor, type DentalDoctorDetail, type DentalDoctorPayment, type DentalDoctorService } from './doctorRecords';
import {
  CreateDentalDoctorRequestSchema,
  CreateDoctorPaymentRequestSchema,
  DoctorServiceInputSchema,
  DoctorServiceUpdateSchema,
  ReverseDoctorPaymentRequestSchema,
  UpdateDentalDoctorRequestSchema,
  type CreateDentalDoctorInput,
  type CreateDoctorPaymentInput,
  type DoctorServiceInputValues,
  type DoctorServiceUpdate,
  type UpdateDentalDoctorInput,
} from './doctorRequests';
import { DOCTOR_PAYMENT_TABLE, DOCTOR_TABLE, readLocalDoctorPayments, readLocalSpecialty } from './doctorLocal';
import { doctorSharesIn, localDoctorFinancialSummary, type SummaryMoney } from './doctorSummary';
import { convertMoneyMinor } from '../../shared/money/conversion';
import { OPEN_APPOINTMENT_STATUSES } from '../../patients/data/localPatientDeletion';

/** A payment as a writer takes it: the idempotency key (the payment's id) is made here unless given. */
export type RecordDoctorPaymentInput = Omit<CreateDoctorPaymentInput, 'idempotencyKey'> & { idempotencyKey?: string };

const MANAGE = 'party:manage';
const FINALIZE = 'expense:finalize';

/** Every doctor kind: a change to a doctor, its services or payments waits for all of them still queued for the same ids. */
const DOCTOR_KINDS: ReadonlySet<string> = new Set([
  'dental.doctor.create',
  'dental.doctor.update',
  'dental.doctor.delete',
  'dental.doctor_service.create',
  'dental.doctor_service.update',
  'dental.doctor_service.deactivate',
  'dental.doctor_payment.create',
  'dental.doctor_payment.reverse',
]);
const waitsFor = (...entityIds: string[]) => ({ entityIds, kinds: DOCTOR_KINDS });

async function readDoctorOrFail(context: DentalOfflineWriteContext, partyId: string): Promise<DentalDoctorDetail> {
  const doctor = doctorFromRow(await readEntityOrFail(context, DOCTOR_TABLE, partyId, 'DENTAL_DOCTOR_NOT_FOUND'));
  if (!doctor) throw new DentalOfflineWriteError('DENTAL_DOCTOR_NOT_FOUND');
  return doctor;
}

function doctorPut(context: DentalOfflineWriteContext, doctor: DentalDoctorDetail): Promise<ReplicaChange> {
  return sealedPut(context, DOCTOR_TABLE, 'doctor', doctor.partyId, rowFromDoctor(doctor));
}

/**
 * The specialty a local row shows: a custom name is its own English and Arabic
 * name without a key; a catalogue key takes the entry's names (the key alone
 * when the replica does not hold the entry).
 */
async function specialtyOf(context: DentalOfflineWriteContext, body: { specialtyId?: string | null; customSpecialtyName?: string | null }) {
  if (body.customSpecialtyName) return { specialtyId: null, specialtyNameEn: body.customSpecialtyName, specialtyNameAr: body.customSpecialtyName };
  if (!body.specialtyId) return { specialtyId: null, specialtyNameEn: null, specialtyNameAr: null };
  const entry = await readLocalSpecialty(context.database, context.scopeKey, body.specialtyId);
  return { specialtyId: body.specialtyId, specialtyNameEn: entry?.nameEn ?? null, specialtyNameAr: entry?.nameAr ?? null };
}

function emptyToNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value.trim() === '' ? null : value.trim();
}

/** Queues "dental.doctor.create" with a party id and one service id per service made here, and inserts the doctor's row. */
export async function createDoctorOffline(context: DentalOfflineWriteContext, input: CreateDentalDoctorInput): Promise<DentalDoctorDetail> {
  startOfflineWrite(context, MANAGE);
  const body = validatedBody(() => CreateDentalDoctorRequestSchema.parse(input));
  const partyId = createUuidV7();
  const serviceIds = body.services.map(() => createUuidV7());
  const now = writeTimeOf(context);
  const services: DentalDoctorService[] = body.services.map((service, index) => ({
    id: serviceIds[index] as string,
    partyId,
    name: service.name,
    code: service.code ?? null,
    priceMinor: service.priceMinor,
    currency: service.currency,
    commissionPercent: service.commissionPercent ?? null,
    active: service.active,
    notes: service.notes ?? null,
    createdAt: now,
    updatedAt: now,
  }));
  const doctor: DentalDoctorDetail = {
    partyId,
    name: body.name,
    phone: body.phone ?? null,
    email: emptyToNull(body.email),
    ...(await specialtyOf(context, body)),
    gender: body.gender ?? null,
    status: body.status,
    defaultCommissionPercent: body.defaultCommissionPercent,
    secondaryPhone: body.secondaryPhone ?? null,
    subSpecialty: emptyToNull(body.subSpecialty),
    licenseNumber: emptyToNull(body.licenseNumber),
    nationalId: emptyToNull(body.nationalId),
    dateOfBirth: body.dateOfBirth ?? null,
    address: emptyToNull(body.address),
    notes: body.notes,
    schedule: body.schedule,
    services,
    financialSummary: null,
    workHistory: [],
    createdAt: now,
    updatedAt: now,
  };
  const replica = [await doctorPut(context, doctor)];
  await queueAreaChange(context, { kind: 'dental.doctor.create', entityId: partyId, payload: { partyId, serviceIds, body } }, replica);
  return doctor;
}

/** Queues "dental.doctor.update" (its base fields: the body's keys) and merges the body into the row. */
export async function updateDoctorOffline(context: DentalOfflineWriteContext, partyId: string, input: UpdateDentalDoctorInput): Promise<DentalDoctorDetail> {
  startOfflineWrite(context, MANAGE);
  const current = await readDoctorOrFail(context, partyId);
  const body = validatedBody(() => UpdateDentalDoctorRequestSchema.parse(input));
  const { customSpecialtyName: _custom, ...fields } = body;
  const specialtyChanged = body.specialtyId !== undefined || body.customSpecialtyName !== undefined;
  const doctor: DentalDoctorDetail = {
    ...current,
    ...fields,
    notes: body.notes ?? current.notes,
    ...(specialtyChanged ? await specialtyOf(context, body) : {}),
    updatedAt: writeTimeOf(context),
  };
  const replica = [await doctorPut(context, doctor)];
  await queueAreaChange(context, { kind: 'dental.doctor.update', entityId: partyId, payload: { partyId, body }, waitsFor: waitsFor(partyId), baseFields: Object.keys(body) }, replica);
  return doctor;
}

type Payload = Record<string, unknown>;

async function openRows(db: LocalDatabase, scopeKey: LocalScopeKey, table: (typeof DENTAL_ENTITY_TABLES)[keyof typeof DENTAL_ENTITY_TABLES]) {
  const rows = await replicaTable(db, table).where('scopeKey').equals(scopeKey).toArray();
  const payloads = await Promise.all(rows.map((row) => decryptRowPayload(scopeKey, row.payload).catch(() => null)));
  return rows.flatMap((row, index): { row: DentalRow; payload: Payload }[] => {
    const payload = payloads[index];
    return isLiveReplicaPayload(payload) ? [{ row, payload }] : [];
  });
}

/**
 * What deleting the doctor does to the replica, and why the service would
 * refuse it: a visit of the doctor in progress ("DENTAL_VISIT_IN_PROGRESS"), or
 * any share of a treatment or any payment ("DENTAL_DOCTOR_HAS_HISTORY"; the
 * screen offers making the doctor inactive instead). Otherwise the doctor's row
 * and file rows go and its open appointments become cancelled.
 */
export async function planDoctorDeletion(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string, now: Date): Promise<{ refusal: string | null; changes: ReplicaChange[] }> {
  const [visits, treatments, payments, appointments] = await Promise.all([
    openRows(db, scopeKey, DENTAL_ENTITY_TABLES.visit),
    openRows(db, scopeKey, DENTAL_ENTITY_TABLES.treatment),
    openRows(db, scopeKey, DENTAL_ENTITY_TABLES.doctor_payment),
    openRows(db, scopeKey, DENTAL_ENTITY_TABLES.appointment),
  ]);
  let refusal: string | null = null;
  if (visits.some(({ payload }) => payload.doctorPartyId === partyId && payload.status === 'in_progress')) refusal = 'DENTAL_VISIT_IN_PROGRESS';
  else if (treatments.some(({ payload }) => doctorSharesIn(payload, partyId).length > 0) || payments.some(({ payload }) => paymentFromRow(payload)?.partyId === partyId)) {
    refusal = 'DENTAL_DOCTOR_HAS_HISTORY';
  }
  const table = DENTAL_ENTITY_TABLES.appointment;
  const cancelled = await Promise.all(
    appointments
      .filter(({ payload }) => payload.doctorPartyId === partyId && typeof payload.status === 'string' && OPEN_APPOINTMENT_STATUSES.has(payload.status))
      .map(async ({ row, payload }): Promise<ReplicaChange> => {
        const changed = { ...payload, status: 'cancelled', updatedAt: now.toISOString() };
        return { kind: 'put', table, row: await buildReplicaRow(scopeKey, table, 'appointment', row.entityId, changed, now) };
      }),
  );
  const files = await replicaTable(db, 'dentalDoctorFiles').where('[scopeKey+partyId]').equals([scopeKey, partyId]).primaryKeys();
  const removals: ReplicaChange[] = [
    { kind: 'remove', table: DOCTOR_TABLE, key: replicaRowKey(scopeKey, partyId) },
    ...files.map((key): ReplicaChange => ({ kind: 'remove', table: 'dentalDoctorFiles', key })),
  ];
  return { refusal, changes: [...removals, ...cancelled] };
}

/** Queues "dental.doctor.delete" and applies it to the replica, unless the replica shows what the service refuses it for. */
export async function deleteDoctorOffline(context: DentalOfflineWriteContext, partyId: string): Promise<void> {
  startOfflineWrite(context, MANAGE);
  await readDoctorOrFail(context, partyId);
  const plan = await planDoctorDeletion(context.database, context.scopeKey, partyId, context.now?.() ?? new Date());
  if (plan.refusal) throw new DentalOfflineWriteError(plan.refusal);
  await queueAreaChange(context, { kind: 'dental.doctor.delete', entityId: partyId, payload: { partyId }, waitsFor: waitsFor(partyId) }, plan.changes);
}

/** Queues "dental.doctor_service.create" with a service id made here and appends the service to the doctor's row. */
export async function addDoctorServiceOffline(context: DentalOfflineWriteContext, partyId: string, input: DoctorServiceInputValues): Promise<DentalDoctorService> {
  startOfflineWrite(context, MANAGE);
  const doctor = await readDoctorOrFail(context, partyId);
  const body = validatedBody(() => DoctorServiceInputSchema.parse(input));
  const serviceId = createUuidV7();
  const now = writeTimeOf(context);
  const service: DentalDoctorService = {
    id: serviceId,
    partyId,
    name: body.name,
    code: body.code ?? null,
    priceMinor: body.priceMinor,
    currency: body.currency,
    commissionPercent: body.commissionPercent ?? null,
    active: body.active,
    notes: body.notes ?? null,
    createdAt: now,
    updatedAt: now,
  };
  const replica = [await doctorPut(context, { ...doctor, services: [...doctor.services, service], updatedAt: now })];
  await queueAreaChange(context, { kind: 'dental.doctor_service.create', entityId: serviceId, payload: { partyId, serviceId, body }, waitsFor: waitsFor(partyId) }, replica);
  return service;
}

async function changeService(
  context: DentalOfflineWriteContext,
  partyId: string,
  serviceId: string,
  change: (service: DentalDoctorService) => DentalDoctorService,
): Promise<{ doctor: DentalDoctorDetail; service: DentalDoctorService; replica: ReplicaChange[] }> {
  const doctor = await readDoctorOrFail(context, partyId);
  const current = doctor.services.find((service) => service.id === serviceId);
  if (!current) throw new DentalOfflineWriteError('DENTAL_DOCTOR_SERVICE_NOT_FOUND');
  const service = { ...change(current), updatedAt: writeTimeOf(context) };
  const changed = { ...doctor, services: doctor.services.map((entry) => (entry.id === serviceId ? service : entry)), updatedAt: service.updatedAt };
  return { doctor: changed, service, replica: [await doctorPut(context, changed)] };
}

/** Queues "dental.doctor_service.update" (base fields: the body's keys) and merges the body into the service. */
export async function changeDoctorServiceOffline(context: DentalOfflineWriteContext, partyId: string, serviceId: string, input: DoctorServiceUpdate): Promise<DentalDoctorService> {
  startOfflineWrite(context, MANAGE);
  const body = validatedBody(() => DoctorServiceUpdateSchema.parse(input));
  const { service, replica } = await changeService(context, partyId, serviceId, (current) => ({ ...current, ...body }));
  const operation = { kind: 'dental.doctor_service.update' as const, entityId: serviceId, payload: { partyId, serviceId, body }, waitsFor: waitsFor(partyId, serviceId), baseFields: Object.keys(body) };
  await queueAreaChange(context, operation, replica);
  return service;
}

/** Queues "dental.doctor_service.deactivate" and marks the service inactive. */
export async function disableDoctorServiceOffline(context: DentalOfflineWriteContext, partyId: string, serviceId: string): Promise<DentalDoctorService> {
  startOfflineWrite(context, MANAGE);
  const { service, replica } = await changeService(context, partyId, serviceId, (current) => ({ ...current, active: false }));
  await queueAreaChange(context, { kind: 'dental.doctor_service.deactivate', entityId: serviceId, payload: { partyId, serviceId }, waitsFor: waitsFor(partyId, serviceId) }, replica);
  return service;
}

/**
 * Queues "dental.doctor_payment.create" and inserts a provisional payment.
 * The payment's id is its idempotency key, as on the service. A payment above
 * what the replica shows as still payable to the doctor (the payment converted
 * into `money`'s display currency at its rates) is refused with the service's code.
 */
export async function recordDoctorPaymentOffline(
  context: DentalOfflineWriteContext,
  partyId: string,
  input: RecordDoctorPaymentInput,
  money: SummaryMoney,
): Promise<DentalDoctorPayment> {
  startOfflineWrite(context, FINALIZE);
  await readDoctorOrFail(context, partyId);
  const now = writeTimeOf(context);
  const body = validatedBody(() => CreateDoctorPaymentRequestSchema.parse({ idempotencyKey: createUuidV7(), ...input, paidAt: input.paidAt ?? now }));
  const [treatments, payments] = await Promise.all([
    listLocalDentalRows(context.database, context.scopeKey, DENTAL_ENTITY_TABLES.treatment),
    readLocalDoctorPayments(context.database, context.scopeKey, partyId),
  ]);
  // As the service checks it: the payment converted into the display currency against what remains there.
  const remaining = localDoctorFinancialSummary(partyId, treatments, payments, money).remainingPayableMinor;
  if (convertMoneyMinor(body.amountMinor, body.currency, money.currency, money.rates) > BigInt(remaining)) throw new DentalOfflineWriteError('DENTAL_DOCTOR_OVERPAYMENT');
  const paymentId = body.idempotencyKey;
  const payment: DentalDoctorPayment = {
    id: paymentId,
    partyId,
    amountMinor: body.amountMinor,
    currency: body.currency,
    paidAt: body.paidAt ?? now,
    paymentMethod: body.paymentMethod ?? null,
    note: emptyToNull(body.note),
    reference: emptyToNull(body.reference),
    ledgerTransactionId: null,
    createdByUserId: null,
    createdAt: now,
    reversedAt: null,
    provisional: true,
  };
  const operationId = createUuidV7();
  const replica = [await sealedProvisionalPut(context, operationId, DOCTOR_PAYMENT_TABLE, 'doctor_payment', paymentId, { ...payment })];
  await queueAreaChange(context, { kind: 'dental.doctor_payment.create', entityId: paymentId, payload: { partyId, paymentId, body }, waitsFor: waitsFor(partyId), operationId }, replica);
  return payment;
}

/** Queues "dental.doctor_payment.reverse" and sets `reversedAt`; an already reversed payment is returned unchanged and nothing is queued. */
export async function reverseDoctorPaymentOffline(context: DentalOfflineWriteContext, partyId: string, paymentId: string, input: { reason?: string } = {}): Promise<DentalDoctorPayment> {
  startOfflineWrite(context, FINALIZE);
  await readDoctorOrFail(context, partyId);
  const row = await readEntity(context, DOCTOR_PAYMENT_TABLE, paymentId);
  const current = row ? paymentFromRow(row) : null;
  if (!row || !current || current.partyId !== partyId) throw new DentalOfflineWriteError('DENTAL_PAYMENT_NOT_FOUND');
  if (current.reversedAt !== null) return current;
  const body = validatedBody(() => ReverseDoctorPaymentRequestSchema.parse({ idempotencyKey: createUuidV7(), ...input }));
  const now = writeTimeOf(context);
  const operationId = createUuidV7();
  const reversed = { ...row, reversedAt: now, updatedAt: now };
  const replica = [await sealedProvisionalPut(context, operationId, DOCTOR_PAYMENT_TABLE, 'doctor_payment', paymentId, reversed)];
  await queueAreaChange(context, { kind: 'dental.doctor_payment.reverse', entityId: paymentId, payload: { partyId, paymentId, body }, waitsFor: waitsFor(partyId, paymentId), operationId }, replica);
  return { ...current, reversedAt: now, provisional: true };
}

/** Writes a doctor the service returned into the replica; a failure is ignored (the next pull brings it). */
export function keepOnlineDoctor(target: ReplicaWriteTarget | null, doctor: DentalDoctorDetail): Promise<void> {
  return keepOnlineRow(target, DOCTOR_TABLE, 'doctor', doctor.partyId, rowFromDoctor(doctor));
}

/** Writes a payment the service returned into the replica. */
export function keepOnlineDoctorPayment(target: ReplicaWriteTarget | null, payment: DentalDoctorPayment): Promise<void> {
  return keepOnlineRow(target, DOCTOR_PAYMENT_TABLE, 'doctor_payment', payment.id, { ...payment });
}

/** Takes a doctor the service deleted out of the replica, with what its delete takes along. */
export function forgetOnlineDoctor(target: ReplicaWriteTarget | null, partyId: string): Promise<void> {
  return forgetOnlineRow(target, async (replica) => {
    await writeReplicaChanges(replica.database, (await planDoctorDeletion(replica.database, replica.scopeKey, partyId, replica.now?.() ?? new Date())).changes);
  });
}
