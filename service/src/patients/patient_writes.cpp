/*
 * Carries out the online create, update and delete of a patient, each within one
 * sync::OnlineChange opened for that party id. Writes go through the area's entity store, so they
 * apply the same delete refusal and appointment cancellation as pushed changes. A patient is
 * visible when its row exists, is not deleted and passes the caller's patient filter. Every
 * failure gives the same not-found answer.
 */
#include "patients/patient_writes.hpp"

#include "common/security.hpp"
#include "db/sql_text.hpp"
#include "patients/patients_area.hpp"
#include "patients/patients_repository.hpp"
#include "sync/online_rows.hpp"
#include "sync/patient_scope.hpp"
#include "sync/replica_repository.hpp"

namespace n6::service::patients {

ApiError patient_not_found() {
  return ApiError(404, "NOT_FOUND", "Patient not found");
}

namespace {

// The store is built on first use and then shared by every write.
const sync::EntityStore& store() {
  static const sync::EntityStore instance = entity_store();
  return instance;
}

bool in_scope(ServiceContext& service, const TenantScope& scope, const PatientRecord& patient) {
  sync::ReplicaRepository replica(service.db());
  auto filter = sync::PatientFilter::for_user(replica, scope);
  return filter.visible(*sync::find_replica_type(kPatientEntityType), patient);
}

// The live patient within the caller's scope, read inside the change that locked it.
PatientRecord live_in_scope(sync::OnlineChange& change, const std::string& party_id) {
  // The row is read through the change's database after the change is opened, so these checks see
  // the state the write acts on.
  auto patient = Repository(change.db()).find(change.scope(), party_id);
  if (!patient || patient->deleted_at || !in_scope(change.service(), change.scope(), *patient))
    throw patient_not_found();
  return *patient;
}

}  // namespace

std::optional<PatientRecord> visible_patient(ServiceContext& service, const TenantScope& scope,
                                             const std::string& party_id) {
  auto patient = Repository(service.db()).find(scope, party_id);
  if (!patient || patient->deleted_at || !in_scope(service, scope, *patient)) return std::nullopt;
  return patient;
}

Created create_patient(ServiceContext& service, const TenantScope& scope, const CreateRequest& request) {
  // A client-given id is kept, so a retry names the same patient. Otherwise a new id is made from
  // the service clock.
  const std::string party_id = request.id.value_or(security::uuid_v7(service.now()));
  Json document = request.fields;
  document["id"] = party_id;
  // The fingerprint ties the caller to this exact document. create_row can then tell a repeat of
  // the same create from another create that reuses the id.
  const std::string fingerprint = security::sha256_hex(scope.user_id() + "\n" + db::dump_json(document));
  sync::OnlineChange change(service, scope, kPatientEntityType, party_id);
  auto created = sync::create_row(change, store(), party_id, document, fingerprint, "patient");
  return {created.row, created.repeated};
}

PatientRecord update_patient(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                             const Json& changes) {
  sync::OnlineChange change(service, scope, kPatientEntityType, party_id);
  return sync::update_row(change, store(), live_in_scope(change, party_id), changes);
}

// Delete refusals and the cancelling of open appointments come from the store's hooks, applied by
// delete_row within this change.
void delete_patient(ServiceContext& service, const TenantScope& scope, const std::string& party_id) {
  sync::OnlineChange change(service, scope, kPatientEntityType, party_id);
  sync::delete_row(change, store(), live_in_scope(change, party_id));
}

}  // namespace n6::service::patients
