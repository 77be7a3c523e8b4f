/** The clinic service's doctor calls: doctors, their services and payments, and the specialty catalogue. */
import { jsonRequest, parsedJsonRequest } from '../../../foundation/api/apiClient';
import { jsonBody } from '../../../foundation/api/jsonBody';
import {
  DentalDoctorAnswerSchema,
  DentalDoctorListSchema,
  DoctorPaymentAnswerSchema,
  DoctorPaymentListSchema,
  DoctorServiceAnswerSchema,
  DOCTOR_LIST_LIMIT,
  SpecialtyAnswerSchema,
  SpecialtyCatalogSchema,
  type DentalDoctorDetail,
  type DentalDoctorList,
  type DentalDoctorPayment,
  type DentalDoctorService,
  type DentalSpecialty,
  type DoctorStatus,
} from './doctorRecords';
import type {
  CreateDentalDoctorRequest,
  CreateDoctorPaymentRequest,
  CreateSpecialtyRequest,
  DoctorServiceInput,
  DoctorServiceUpdate,
  ReverseDoctorPaymentRequest,
  UpdateDentalDoctorRequest,
} from './doctorRequests';

const DOCTORS = '/tenant/dental/doctors';
const SPECIALTIES = '/tenant/dental/specialty-catalog';

function doctorPath(partyId: string, ...rest: string[]): string {
  return [`${DOCTORS}/${encodeURIComponent(partyId)}`, ...rest.map(encodeURIComponent)].join('/');
}

export function listDoctorsOnline(tenantId: string, q: string, status?: DoctorStatus): Promise<DentalDoctorList> {
  const query = new URLSearchParams();
  if (q !== '') query.set('q', q);
  query.set('offset', '0');
  query.set('limit', String(DOCTOR_LIST_LIMIT));
  if (status) query.set('status', status);
  return parsedJsonRequest(`${DOCTORS}?${query.toString()}`, DentalDoctorListSchema, { tenantId });
}

export async function getDoctorOnline(tenantId: string, partyId: string): Promise<DentalDoctorDetail> {
  return (await parsedJsonRequest(doctorPath(partyId), DentalDoctorAnswerSchema, { tenantId })).doctor;
}

/** `id` is the doctor's id made here and the retry key (a retried create answers the first doctor); `serviceIds` name its services, in order. */
export async function createDoctorOnline(tenantId: string, body: CreateDentalDoctorRequest & { id: string; serviceIds: string[] }): Promise<DentalDoctorDetail> {
  return (await parsedJsonRequest(DOCTORS, DentalDoctorAnswerSchema, { tenantId, method: 'POST', body: jsonBody(body) })).doctor;
}

export async function updateDoctorOnline(tenantId: string, partyId: string, body: UpdateDentalDoctorRequest): Promise<DentalDoctorDetail> {
  return (await parsedJsonRequest(doctorPath(partyId), DentalDoctorAnswerSchema, { tenantId, method: 'PATCH', body: jsonBody(body) })).doctor;
}

export async function deleteDoctorOnline(tenantId: string, partyId: string): Promise<void> {
  await jsonRequest(doctorPath(partyId), { tenantId, method: 'DELETE' });
}

/** `id` is the service's id made here and the retry key. */
export async function addDoctorServiceOnline(tenantId: string, partyId: string, body: DoctorServiceInput & { id: string }): Promise<DentalDoctorService> {
  return (await parsedJsonRequest(doctorPath(partyId, 'services'), DoctorServiceAnswerSchema, { tenantId, method: 'POST', body: jsonBody(body) })).service;
}

export async function changeDoctorServiceOnline(tenantId: string, partyId: string, serviceId: string, body: DoctorServiceUpdate): Promise<DentalDoctorService> {
  return (await parsedJsonRequest(doctorPath(partyId, 'services', serviceId), DoctorServiceAnswerSchema, { tenantId, method: 'PATCH', body: jsonBody(body) })).service;
}

export async function disableDoctorServiceOnline(tenantId: string, partyId: string, serviceId: string): Promise<void> {
  await jsonRequest(doctorPath(partyId, 'services', serviceId), { tenantId, method: 'DELETE' });
}

export async function listDoctorPaymentsOnline(tenantId: string, partyId: string): Promise<DentalDoctorPayment[]> {
  return (await parsedJsonRequest(doctorPath(partyId, 'payments'), DoctorPaymentListSchema, { tenantId })).payments;
}

export async function recordDoctorPaymentOnline(tenantId: string, partyId: string, body: CreateDoctorPaymentRequest): Promise<DentalDoctorPayment> {
  return (await parsedJsonRequest(doctorPath(partyId, 'payments'), DoctorPaymentAnswerSchema, { tenantId, method: 'POST', body: jsonBody(body) })).payment;
}

export async function reverseDoctorPaymentOnline(tenantId: string, partyId: string, paymentId: string, body: ReverseDoctorPaymentRequest): Promise<DentalDoctorPayment> {
  return (await parsedJsonRequest(doctorPath(partyId, 'payments', paymentId, 'reverse'), DoctorPaymentAnswerSchema, { tenantId, method: 'POST', body: jsonBody(body) })).payment;
}

export async function listSpecialtiesOnline(tenantId: string): Promise<DentalSpecialty[]> {
  return (await parsedJsonRequest(SPECIALTIES, SpecialtyCatalogSchema, { tenantId })).specialties;
}

export async function createSpecialtyOnline(tenantId: string, body: CreateSpecialtyRequest): Promise<DentalSpecialty> {
  return (await parsedJsonRequest(SPECIALTIES, SpecialtyAnswerSchema, { tenantId, method: 'POST', body: jsonBody(body) })).specialty;
}
