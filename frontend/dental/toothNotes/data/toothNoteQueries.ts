/** What a pulled tooth note refreshes: its patient's record (the chart is read under the patient's key). */
import { dentalKeys } from '../../shared/data/dentalQueryKeys';
import type { ClinicAreaRegistration } from '../../shared/data/dentalRefreshes';

export const toothNotesArea: ClinicAreaRegistration = {
  name: 'toothNotes',
  pulledRefreshes: [{ entityTypes: ['tooth_note'], refresh: (tenant, change) => [dentalKeys.patientOrList(tenant, change.patientId)] }],
};
