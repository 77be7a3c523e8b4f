// A stored patient: a synced row whose document holds the fields a patient has, as the clinic
// service exchanges them (name, phone, age, gender, description, conditions), plus any other
// field a pushed operation carried; and the answers built from it (summary, detail).
#pragma once

#include "common/common.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::patients {

inline constexpr const char* kPatientEntityType = "patient";

// The row's entity id is the patient's party id.
using PatientRecord = sync::EntityRow;

// The list entry: partyId, name, phone, age, gender, conditionNames.
Json patient_summary(const PatientRecord& patient);
// The summary plus description, conditions (records), treatments, treatedToothIds,
// financialSummary, createdAt and updatedAt.
Json patient_detail(const PatientRecord& patient);

// The names of the patient's conditions (text entries of `conditions`).
Json condition_names(const Json& document);

}  // namespace n6::service::patients
