// The online changes of doctors, their services, payments and the clinic's specialties, each one
// online change (sync/online_rows.hpp): one transaction with its change-log events, then
// announced to the tenant's replicas like a push. A service or payment is found only under its
// own doctor.
#pragma once

#include <string>

#include "common/service_context.hpp"
#include "doctors/doctor_record.hpp"
#include "doctors/doctor_request.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::doctors {

struct Created {
  sync::EntityRow row;
  bool repeated = false;
};

// A create naming an id the service knows answers that row when the same caller made it with
// the same fields, and is a 409 "CONFLICT" otherwise. An unknown specialty key is a 400.
Created create_doctor(ServiceContext& service, const TenantScope& scope, const CreateRequest& request);
DoctorRecord update_doctor(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                           const Json& changes);
void delete_doctor(ServiceContext& service, const TenantScope& scope, const std::string& party_id);

sync::EntityRow add_service(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const CreateRequest& request);
sync::EntityRow change_service(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                               const std::string& service_id, const Json& changes);

// The payment's id is its idempotency key; `fingerprint_extra` is what of the request the
// stored fields do not show (whether the caller named `paidAt`).
sync::EntityRow record_payment(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                               const Json& fields, const std::string& fingerprint_extra);
// A reversed payment is answered as it is.
sync::EntityRow reverse_payment(ServiceContext& service, const TenantScope& scope,
                                const std::string& party_id, const std::string& payment_id,
                                const Json& changes);

Json create_specialty(ServiceContext& service, const TenantScope& scope, const SpecialtyRequest& request);

// The live doctor, or 404.
DoctorRecord live_doctor(ServiceContext& service, const TenantScope& scope, const std::string& party_id);

}  // namespace n6::service::doctors
