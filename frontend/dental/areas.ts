/**
 * The clinic areas, one line each: what every area registers with the shared
 * clinic data (the refreshes its entity types' pulled changes cause). A new
 * area adds its line here; every replica entity type of the contract must be
 * claimed by an area (areas.test.ts).
 *
 * A new clinic area on the client is:
 * - its folder, dental/<area>/{data,screens}/, with its query keys and its
 *   `ClinicAreaRegistration` in data/ (see toothNotes/data/toothNoteQueries.ts);
 * - its line below;
 * - its entries in contract/: operationKinds.json (its kinds),
 *   replicaEntityTypes.json (its replica types), errorCodes.json (the codes its
 *   offline writers refuse with, as the service refuses its pushes);
 * - its texts in messages/{ar,en}.json, including "sync.details.entity.<type in
 *   camel case>" to name its operations in the held-operations list;
 * - only for an entity type the local database has no table for yet: the table
 *   in a new version of offline/schemaHistory.ts and its line in
 *   offline/pending/replicaRows.ts (the replica's storage layout).
 */
import { appointmentsArea } from './appointments/data/appointmentQueries';
import { dashboardArea } from './dashboard/data/dashboardQueries';
import { doctorsArea } from './doctors/data/doctorQueries';
import { expensesArea } from './expenses/data/expenseQueries';
import { laboratoriesArea } from './laboratories/data/laboratoryQueries';
import { materialsArea } from './materials/data/materialQueries';
import { patientsArea } from './patients/data/patientQueries';
import type { ClinicAreaRegistration } from './shared/data/dentalRefreshes';
import { toothNotesArea } from './toothNotes/data/toothNoteQueries';
import { treatmentsArea } from './treatments/data/treatmentQueries';
import { visitsArea } from './visits/data/visitQueries';

export const CLINIC_AREAS: readonly ClinicAreaRegistration[] = [
  patientsArea,
  toothNotesArea,
  doctorsArea,
  appointmentsArea,
  visitsArea,
  treatmentsArea,
  materialsArea,
  expensesArea,
  laboratoriesArea,
  dashboardArea,
];
