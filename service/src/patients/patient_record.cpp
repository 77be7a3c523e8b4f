#include "patients/patient_record.hpp"

#include "common/security.hpp"

namespace n6::service::patients {

namespace {

Json field_or_null(const Json& document, const char* field) {
  auto it = document.find(field);
  return it == document.end() ? Json(nullptr) : *it;
}

// A stable UUID-shaped id of one condition of one patient, so that the same condition keeps
// its id between answers.
std::string condition_id(const std::string& party_id, const std::string& name) {
  std::string hex = security::sha256_hex(party_id + "\n" + to_lower_ascii(name)).substr(0, 32);
  hex[12] = '5';
  hex[16] = "89ab"[hex[16] % 4];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

}  // namespace

Json condition_names(const Json& document) {
  Json names = Json::array();
  auto it = document.find("conditions");
  if (it == document.end() || !it->is_array()) return names;
  for (const auto& entry : *it)
    if (entry.is_string()) names.push_back(entry);
  return names;
}

Json patient_summary(const PatientRecord& patient) {
  const Json& d = patient.document;
  Json name = field_or_null(d, "name");
  return {{"partyId", patient.entity_id},         {"name", name.is_string() ? name : Json("")},
          {"phone", field_or_null(d, "phone")},   {"age", field_or_null(d, "age")},
          {"gender", field_or_null(d, "gender")}, {"conditionNames", condition_names(d)}};
}

Json patient_detail(const PatientRecord& patient) {
  Json detail = patient_summary(patient);
  Json description = field_or_null(patient.document, "description");
  detail["description"] = description.is_string() ? description : Json("");
  Json conditions = Json::array();
  for (const auto& name : detail["conditionNames"])
    conditions.push_back({{"id", condition_id(patient.entity_id, name.get<std::string>())},
                          {"partyId", patient.entity_id},
                          {"name", name},
                          {"createdAt", iso_time(patient.created_at)}});
  detail["conditions"] = std::move(conditions);
  // Treatments and the balance come from the treatments and payments of the patient, which
  // this service does not keep in tables of their own yet.
  detail["treatments"] = Json::array();
  detail["treatedToothIds"] = Json::array();
  detail["financialSummary"] = nullptr;
  detail["createdAt"] = iso_time(patient.created_at);
  detail["updatedAt"] = iso_time(patient.updated_at);
  return detail;
}

}  // namespace n6::service::patients
