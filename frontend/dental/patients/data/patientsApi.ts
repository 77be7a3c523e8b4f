/** The clinic service's patient calls. */
import { jsonRequest, parsedJsonRequest } from '../../../foundation/api/apiClient';
import { jsonBody } from '../../../foundation/api/jsonBody';
import {
  DentalPatientAnswerSchema,
  DentalPatientListSchema,
  PATIENT_LIST_LIMIT,
  type DentalPatientDetail,
  type DentalPatientList,
} from './patientRecords';
import type { CreateDentalPatientRequest, UpdateDentalPatientRequest } from './patientRequests';

const PATIENTS = '/tenant/dental/patients';

function patientPath(partyId: string): string {
  return `${PATIENTS}/${encodeURIComponent(partyId)}`;
}

export function listPatientsOnline(tenantId: string, q: string): Promise<DentalPatientList> {
  const query = new URLSearchParams();
  if (q !== '') query.set('q', q);
  query.set('offset', '0');
  query.set('limit', String(PATIENT_LIST_LIMIT));
  return parsedJsonRequest(`${PATIENTS}?${query.toString()}`, DentalPatientListSchema, { tenantId });
}

export async function getPatientOnline(tenantId: string, partyId: string): Promise<DentalPatientDetail> {
  return (await parsedJsonRequest(patientPath(partyId), DentalPatientAnswerSchema, { tenantId })).patient;
}

/** The body's `id` is the patient's id and the retry key: a retried create answers the first patient. */
export async function createPatientOnline(tenantId: string, body: CreateDentalPatientRequest & { id: string }): Promise<DentalPatientDetail> {
  return (await parsedJsonRequest(PATIENTS, DentalPatientAnswerSchema, { tenantId, method: 'POST', body: jsonBody(body) })).patient;
}

export async function updatePatientOnline(tenantId: string, partyId: string, body: UpdateDentalPatientRequest): Promise<DentalPatientDetail> {
  return (await parsedJsonRequest(patientPath(partyId), DentalPatientAnswerSchema, { tenantId, method: 'PATCH', body: jsonBody(body) })).patient;
}

export async function deletePatientOnline(tenantId: string, partyId: string): Promise<void> {
  await jsonRequest(patientPath(partyId), { tenantId, method: 'DELETE' });
}
