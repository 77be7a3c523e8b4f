// A stored patient: its document (the fields a patient has, as the clinic service exchanges
// them, plus any other field a pushed operation carried), one clock stamp per field, who made it
// and its tombstone; and the answers built from it (summary, detail, replica row).
#pragma once

#include <optional>
#include <string>

#include "common/common.hpp"

namespace n6::service::patients {

inline constexpr const char* kPatientEntityType = "patient";

struct PatientRecord {
  std::string party_id;
  Json document = Json::object();      // name, phone, age, gender, description, conditions, …
  Json field_clocks = Json::object();  // one stamp per document field
  std::string created_by_user_id;
  std::string created_by_operation_id;
  std::string updated_by_operation_id;
  std::optional<std::string> request_hash;  // fingerprint of the online create that made it
  std::optional<TimeMs> deleted_at;
  std::optional<std::string> deleted_by_operation_id;
  TimeMs created_at = 0;
  TimeMs updated_at = 0;
};

// The list entry: partyId, name, phone, age, gender, conditionNames.
Json patient_summary(const PatientRecord& patient);
// The summary plus description, conditions (records), treatments, treatedToothIds,
// financialSummary, createdAt and updatedAt.
Json patient_detail(const PatientRecord& patient);

// The names of the patient's conditions (text entries of `conditions`).
Json condition_names(const Json& document);

}  // namespace n6::service::patients
