// What deleting a patient needs, online or pushed: the refusal while the patient has a visit in
// progress or any treatment or payment, and, in the deletion's transaction, the cancellation of
// the patient's open appointments and the removal of its tooth notes. Visits, treatments,
// payments and appointments are the sync area's stored documents until they get tables of their own.
#pragma once

#include <optional>
#include <string>

#include "http/tenant_scope.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::patients {

struct DeletionRefusal {
  std::string code;  // "DENTAL_VISIT_IN_PROGRESS" or "PATIENT_HAS_HISTORY"
  std::string message;
};

std::optional<DeletionRefusal> deletion_refusal(sync::Repository& repo, const TenantScope& scope,
                                                const std::string& party_id);

// Sets every "scheduled", "confirmed" or "arrived" appointment of the patient to "cancelled"
// (its status clock to `stamp`) and appends a change-log event for each.
void cancel_open_appointments(sync::Repository& repo, const TenantScope& scope, const std::string& party_id,
                              const std::string& operation_id, const sync::HlcStamp& stamp, TimeMs now);

// What goes with a deleted patient, in the deletion's transaction: its open appointments are
// cancelled and its tooth notes removed, each with its change-log event.
void remove_dependents(sync::Repository& repo, const TenantScope& scope, const std::string& party_id,
                       const std::string& operation_id, const sync::HlcStamp& stamp, TimeMs now);

}  // namespace n6::service::patients
