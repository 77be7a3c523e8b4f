/*
 * Decides whether a patient may be deleted, and cancels the patient's open appointments. Both
 * functions first use of_patient to gather the live rows of one generic entity type whose resolved
 * patient is this party. deletion_refusal checks visits before treatments and payments, so a visit
 * in progress is reported ahead of history.
 */
#include "patients/patient_removal.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "contract/contract_tables.hpp"
#include "sync/replica_entities.hpp"

namespace n6::service::patients {

namespace {

// The live entities of `entity_type` that belong to the patient.
std::vector<sync::EntityRow> of_patient(sync::Repository& repo, const TenantScope& scope,
                                        std::string_view entity_type, const std::string& party_id) {
  // The repository's candidate rows are checked again with patient_of, so only rows whose resolved
  // patient equals party_id are kept.
  const auto* type = sync::find_replica_type(entity_type);
  std::vector<sync::EntityRow> out;
  for (auto& row : repo.live_entities_mentioning(scope, std::string(entity_type), party_id))
    if (sync::patient_of(*type, row.entity_id, row.document) == party_id) out.push_back(std::move(row));
  return out;
}

// A missing or non-text status reads as empty, which matches none of the statuses tested below.
std::string status_of(const sync::EntityRow& row) {
  auto it = row.document.find("status");
  return it != row.document.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<sync::Refusal> deletion_refusal(sync::Repository& repo, const TenantScope& scope,
                                              const std::string& party_id) {
  for (const auto& visit : of_patient(repo, scope, "visit", party_id))
    if (status_of(visit) == "in_progress")
      return sync::Refusal{
          std::string(contract::error_code::kDentalVisitInProgress),
          "The patient has a visit in progress; complete or void it before deleting the patient"};
  // Any single treatment or payment refuses the delete, whatever its status. These lists are read
  // only when no visit is in progress.
  if (!of_patient(repo, scope, "treatment", party_id).empty() ||
      !of_patient(repo, scope, "patient_payment", party_id).empty())
    return sync::Refusal{std::string(contract::error_code::kPatientHasHistory),
                         "The patient has treatments or payments and cannot be deleted"};
  return std::nullopt;
}

void cancel_open_appointments(sync::Repository& repo, const TenantScope& scope, const std::string& party_id,
                              const std::string& operation_id, const sync::HlcStamp& stamp, TimeMs now) {
  // Only these three statuses count as open. An appointment with any other status, or with none,
  // is left unchanged.
  constexpr std::array<std::string_view, 3> kOpen = {"scheduled", "confirmed", "arrived"};
  for (auto& appointment : of_patient(repo, scope, "appointment", party_id)) {
    const std::string status = status_of(appointment);
    if (std::find(kOpen.begin(), kOpen.end(), status) == kOpen.end()) continue;
    // The row is locked before it is changed. Its status clock takes the deletion's stamp, and the
    // logged event names only the status field.
    repo.lock_entity(scope, appointment.entity_type, appointment.entity_id);
    appointment.document["status"] = "cancelled";
    appointment.field_clocks["status"] = sync::format_hlc(stamp);
    appointment.updated_by_operation_id = operation_id;
    repo.update_entity(scope, appointment, now);
    repo.append_change(scope, appointment.entity_type, appointment.entity_id, "upsert", {"status"},
                       operation_id, now);
  }
}

}  // namespace n6::service::patients
