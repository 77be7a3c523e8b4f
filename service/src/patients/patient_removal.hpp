// The rules of a patient's delete, online or pushed: the refusal while the patient has a visit
// in progress or any treatment or payment, and, in the deletion's transaction, the cancellation
// of the patient's open appointments. Visits, treatments, payments and appointments are the sync
// area's generic documents until they get tables of their own. (Areas whose rows go with the
// patient, such as tooth notes, say so in their own entity store.)
#pragma once

#include <optional>
#include <string>

#include "http/tenant_scope.hpp"
#include "sync/entity_store.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::patients {

// "DENTAL_VISIT_IN_PROGRESS" or "PATIENT_HAS_HISTORY" when the patient cannot go.
std::optional<sync::Refusal> deletion_refusal(sync::Repository& repo, const TenantScope& scope,
                                              const std::string& party_id);

// Sets every "scheduled", "confirmed" or "arrived" appointment of the patient to "cancelled"
// (its status clock to `stamp`) and appends a change-log event for each.
void cancel_open_appointments(sync::Repository& repo, const TenantScope& scope, const std::string& party_id,
                              const std::string& operation_id, const sync::HlcStamp& stamp, TimeMs now);

}  // namespace n6::service::patients
