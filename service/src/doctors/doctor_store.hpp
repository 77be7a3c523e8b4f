// The doctors area's stores and the rules the online calls and the pushed kinds share: what a
// doctor's delete is refused for and takes along, and the overpayment refusal.
#pragma once

#include <optional>
#include <string>

#include "sync/entity_store.hpp"

namespace n6::service::doctors {

sync::EntityStore service_store();
sync::EntityStore payment_store();

// 409 "DENTAL_VISIT_IN_PROGRESS" while a visit of the doctor is in progress;
// "DENTAL_DOCTOR_HAS_HISTORY" while the doctor has a treatment share or a payment.
std::optional<sync::Refusal> doctor_deletion_refusal(sync::Repository& repo, const TenantScope& scope,
                                                     const std::string& party_id);
// The doctor's "scheduled", "confirmed" and "arrived" appointments become "cancelled".
void cancel_doctor_appointments(sync::Repository& repo, const TenantScope& scope, const std::string& party_id,
                                const sync::DeleteContext& context);
// "DENTAL_DOCTOR_OVERPAYMENT" when the payment's amount, in the display currency, is above
// the doctor's remaining payable (every share of the clinic counted).
// Doctors moved from generic documents still hold the services their create listed: each
// becomes a row of its own (a migration step; a second run finds nothing).
void split_moved_services(db::Database& db);

std::optional<sync::Refusal> overpayment_refusal(db::Database& db, const TenantScope& scope,
                                                 const std::string& party_id, const Json& fields);

}  // namespace n6::service::doctors
