// The online changes of patients, each one online change (sync/online_rows.hpp): one
// transaction with its change-log events, then announced to the tenant's replicas like a push.
// A patient outside the caller's patient scope is not found.
#pragma once

#include <string>

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"
#include "patients/patient_record.hpp"
#include "patients/patient_request.hpp"

namespace n6::service::patients {

struct Created {
  PatientRecord patient;
  bool repeated = false;  // a retry of a create the service had applied already
};

// A create that names an id the service knows answers that patient when the same caller's
// create made it with the same fields, and is a 409 otherwise.
Created create_patient(ServiceContext& service, const TenantScope& scope, const CreateRequest& request);
PatientRecord update_patient(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                             const Json& changes);
// 409 "DENTAL_VISIT_IN_PROGRESS" / "PATIENT_HAS_HISTORY" when the patient cannot go.
void delete_patient(ServiceContext& service, const TenantScope& scope, const std::string& party_id);

// The answer to a patient the caller may not see, or that does not exist.
ApiError patient_not_found();

// The patient when it is live and within the caller's patient scope.
std::optional<PatientRecord> visible_patient(ServiceContext& service, const TenantScope& scope,
                                             const std::string& party_id);

}  // namespace n6::service::patients
