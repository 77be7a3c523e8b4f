/** The clinic service's timeline call of one patient. */
import { parsedJsonRequest } from '../../../foundation/api/apiClient';
import { PatientTimelineSchema, type PatientTimeline } from './timelineRecords';

export function getTimelineOnline(tenantId: string, partyId: string): Promise<PatientTimeline> {
  return parsedJsonRequest(`/tenant/dental/patients/${encodeURIComponent(partyId)}/timeline`, PatientTimelineSchema, { tenantId });
}
