/** Replays one mutation of the older online queue through the dental endpoint of its kind. */
import { isApiError } from '../../foundation/api/apiError';
import { jsonRequest } from '../../foundation/api/apiClient';
import type { DentalMutationReplay } from '../pending/olderClients';

type Payload = Record<string, unknown>;

function text(value: unknown): string {
  if (typeof value !== 'string' || value === '') throw new Error('CLIENT_VALIDATION: the stored mutation lacks an id');
  return encodeURIComponent(value);
}

function bodyOf(payload: Payload): Payload {
  return payload.body !== null && typeof payload.body === 'object' ? (payload.body as Payload) : {};
}

export function createDentalMutationReplay(tenantId: string) {
  const send = (method: string, route: string, mutation: DentalMutationReplay) =>
    jsonRequest(route, { method, tenantId, headers: { 'Idempotency-Key': mutation.idempotencyKey }, body: JSON.stringify(bodyOf(mutation.payload)) });

  return async function replay(mutation: DentalMutationReplay): Promise<unknown> {
    const payload = mutation.payload;
    switch (mutation.kind) {
      case 'dental.patient.update':
        return send('PATCH', `/tenant/dental/patients/${text(payload.partyId)}`, mutation);
      case 'dental.tooth_note.upsert': {
        const notes = `/tenant/dental/patients/${text(payload.partyId)}/tooth-notes`;
        try {
          return await send('PATCH', `${notes}/${text(bodyOf(payload).id)}`, mutation);
        } catch (error) {
          // A note made while offline is not known yet: it is created instead.
          if (isApiError(error) && error.status === 404) return send('POST', notes, mutation);
          throw error;
        }
      }
      case 'dental.appointment.create':
        return send('POST', '/tenant/dental/appointments', mutation);
      case 'dental.appointment.update':
        return send('PATCH', `/tenant/dental/appointments/${text(payload.appointmentId)}`, mutation);
      case 'dental.appointment.status':
        return send('POST', `/tenant/dental/appointments/${text(payload.appointmentId)}/status`, mutation);
    }
  };
}
