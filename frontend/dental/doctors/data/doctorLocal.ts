/**
 * The doctors' replica readers: the list (name or phone, any letter case,
 * optional status, by name, the first 50), one doctor with its amounts built
 * from the replica's treatments and payments, the doctor's payments newest
 * first, and the specialty catalogue.
 */
import type { LocalDatabase } from '../../../offline/localDatabase';
import { readReplicaPayload, replicaEntityIdOf } from '../../../offline/pending/replicaRows';
import { listLocalDentalRows } from '../../../offline/replica/replicaStore';
import type { LocalScopeKey } from '../../../offline/scopeKey';
import { searchForm } from '../../patients/data/patientSearch';
import {
  DentalSpecialtySchema,
  DOCTOR_LIST_LIMIT,
  doctorFromRow,
  paymentFromRow,
  summaryOf,
  type DentalDoctorDetail,
  type DentalDoctorList,
  type DentalDoctorPayment,
  type DentalDoctorSummary,
  type DentalSpecialty,
  type DoctorStatus,
} from './doctorRecords';
import { localDoctorFinancialSummary, localDoctorWorkHistory, type SummaryMoney } from './doctorSummary';

export const DOCTOR_TABLE = 'dentalDoctors';
export const DOCTOR_PAYMENT_TABLE = 'dentalDoctorPayments';

function byName(a: DentalDoctorSummary, b: DentalDoctorSummary): number {
  return a.name.localeCompare(b.name) || (a.partyId < b.partyId ? -1 : a.partyId > b.partyId ? 1 : 0);
}

/** Whether the doctor's name or phone holds the query, letters in any case and digits of either script alike. */
export function doctorMatches(doctor: DentalDoctorSummary, q: string): boolean {
  const form = searchForm(q.trim()).toLowerCase();
  if (form === '') return true;
  return searchForm(doctor.name).toLowerCase().includes(form) || searchForm(doctor.phone ?? '').includes(form);
}

export async function searchLocalDoctors(db: LocalDatabase, scopeKey: LocalScopeKey, q: string, status?: DoctorStatus): Promise<DentalDoctorList> {
  const rows = await listLocalDentalRows(db, scopeKey, DOCTOR_TABLE);
  const matches = rows
    .map(doctorFromRow)
    .filter((doctor): doctor is DentalDoctorDetail => doctor !== null)
    .map(summaryOf)
    .filter((doctor) => (status === undefined || doctor.status === status) && doctorMatches(doctor, q))
    .sort(byName);
  return { doctors: matches.slice(0, DOCTOR_LIST_LIMIT), total: matches.length, offset: 0, limit: DOCTOR_LIST_LIMIT };
}

export async function readLocalDoctorRow(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string): Promise<DentalDoctorDetail | null> {
  const row = await readReplicaPayload(db, scopeKey, DOCTOR_TABLE, partyId);
  return row ? doctorFromRow(row) : null;
}

/** The doctor's payments in the replica, newest first. */
export async function readLocalDoctorPayments(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string): Promise<DentalDoctorPayment[]> {
  const rows = await listLocalDentalRows(db, scopeKey, DOCTOR_PAYMENT_TABLE);
  return rows
    .map(paymentFromRow)
    .filter((payment): payment is DentalDoctorPayment => payment !== null && payment.partyId === partyId)
    .sort((a, b) => (a.paidAt < b.paidAt ? 1 : a.paidAt > b.paidAt ? -1 : b.createdAt.localeCompare(a.createdAt)));
}

async function patientNames(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<Map<string, string>> {
  const rows = await listLocalDentalRows(db, scopeKey, 'dentalPatients');
  return new Map(rows.flatMap((row) => (typeof row.partyId === 'string' && typeof row.name === 'string' ? [[row.partyId, row.name] as const] : [])));
}

/** The doctor's amounts from the replica: the summary in `money`'s currency and the work history. */
export async function readLocalDoctorAmounts(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string, money: SummaryMoney) {
  const [treatments, payments] = await Promise.all([listLocalDentalRows(db, scopeKey, 'dentalTreatments'), readLocalDoctorPayments(db, scopeKey, partyId)]);
  const history = localDoctorWorkHistory(partyId, treatments, hasWorkFor(treatments, partyId) ? await patientNames(db, scopeKey) : new Map());
  return { financialSummary: localDoctorFinancialSummary(partyId, treatments, payments, money), workHistory: history };
}

/** Patient names are read only when the doctor has work to show. */
function hasWorkFor(treatments: readonly Record<string, unknown>[], partyId: string): boolean {
  return treatments.some((treatment) => treatment.doctorPartyId === partyId || (Array.isArray(treatment.doctorAllocations) && treatment.doctorAllocations.length > 0));
}

/** The doctor as the replica knows it; with its amounts only when `money` is given (the user may see amounts). */
export async function readLocalDoctor(db: LocalDatabase, scopeKey: LocalScopeKey, partyId: string, money: SummaryMoney | null): Promise<DentalDoctorDetail | null> {
  const doctor = await readLocalDoctorRow(db, scopeKey, partyId);
  if (!doctor || !money) return doctor;
  return { ...doctor, ...(await readLocalDoctorAmounts(db, scopeKey, partyId, money)) };
}

/** The replica's specialty catalogue: the built-in entries in their stored order, then the clinic's own by English name. */
export async function readLocalSpecialties(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<DentalSpecialty[]> {
  const rows = await listLocalDentalRows(db, scopeKey, 'dentalCatalog');
  const entries = rows.flatMap((row) => {
    if (row.entityType !== 'catalog_specialty') return [];
    const parsed = DentalSpecialtySchema.safeParse(row);
    return parsed.success ? [parsed.data] : [];
  });
  return [...entries.filter((entry) => !entry.custom), ...entries.filter((entry) => entry.custom).sort((a, b) => a.nameEn.localeCompare(b.nameEn))];
}

/** One catalogue entry by its key, or null. */
export async function readLocalSpecialty(db: LocalDatabase, scopeKey: LocalScopeKey, specialtyId: string): Promise<DentalSpecialty | null> {
  const row = await readReplicaPayload(db, scopeKey, 'dentalCatalog', replicaEntityIdOf('catalog_specialty', specialtyId));
  const parsed = DentalSpecialtySchema.safeParse(row);
  return parsed.success ? parsed.data : null;
}
