#include "patients/patient_writes.hpp"

#include "common/security.hpp"
#include "db/database.hpp"
#include "db/sql_text.hpp"
#include "patients/patient_removal.hpp"
#include "patients/patients_repository.hpp"
#include "sync/dental_changes.hpp"
#include "sync/field_merge.hpp"
#include "sync/online_change.hpp"
#include "sync/patient_scope.hpp"
#include "sync/replica_repository.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::patients {

ApiError patient_not_found() {
  return ApiError(404, "NOT_FOUND", "Patient not found");
}

namespace {

using sync::field_names;

// One online change of a patient, the patient locked.
struct Change : sync::OnlineChange {
  Change(ServiceContext& service, const TenantScope& scope, const std::string& party_id)
      : OnlineChange(service, scope, kPatientEntityType, party_id), patients(service.db()) {}
  Repository patients;
};

bool in_scope(ServiceContext& service, const TenantScope& scope, const PatientRecord& patient) {
  sync::ReplicaRepository replica(service.db());
  auto filter = sync::PatientFilter::for_user(replica, scope);
  return filter.visible(*sync::find_replica_type(kPatientEntityType), patient.party_id, patient.document);
}

PatientRecord live_in_scope(ServiceContext& service, const TenantScope& scope, Change& change,
                            const std::string& party_id) {
  auto patient = change.patients.find(scope, party_id);
  if (!patient || patient->deleted_at || !in_scope(service, scope, *patient)) throw patient_not_found();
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
  const std::string party_id = request.id.value_or(security::uuid_v7(service.now()));
  Json document = request.fields;
  document["id"] = party_id;
  const std::string fingerprint = security::sha256_hex(scope.user_id() + "\n" + db::dump_json(document));

  Change change(service, scope, party_id);
  if (auto existing = change.patients.find(scope, party_id)) {
    if (existing->request_hash != fingerprint)
      throw ApiError(409, "CONFLICT", "A different patient was already created with this id");
    if (existing->deleted_at) throw ApiError(409, "CONFLICT", "The patient created with this id was deleted");
    return {*existing, true};
  }
  PatientRecord patient;
  patient.party_id = party_id;
  patient.document = document;
  patient.field_clocks =
      sync::clocks_for(document, sync::online_stamp(Json::object(), change.operation_id, change.now));
  patient.created_by_user_id = scope.user_id();
  patient.created_by_operation_id = change.operation_id;
  patient.updated_by_operation_id = change.operation_id;
  patient.request_hash = fingerprint;
  patient.created_at = change.now;
  patient.updated_at = change.now;
  change.patients.insert(scope, patient);
  change.sync.append_change(scope, kPatientEntityType, party_id, "upsert", field_names(document),
                            change.operation_id, change.now);
  change.tx.commit();
  sync::announce_dental_changes(service, scope);
  return {patient, false};
}

PatientRecord update_patient(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                             const Json& changes) {
  Change change(service, scope, party_id);
  auto patient = live_in_scope(service, scope, change, party_id);
  if (changes.empty()) return patient;
  const auto stamp = sync::online_stamp(patient.field_clocks, change.operation_id, change.now);
  auto merged = sync::merge_fields(patient.document, patient.field_clocks, changes, stamp);
  patient.updated_by_operation_id = change.operation_id;
  patient.updated_at = change.now;
  change.patients.write(scope, patient);
  change.sync.append_change(scope, kPatientEntityType, party_id, "upsert", merged.written,
                            change.operation_id, change.now);
  change.tx.commit();
  sync::announce_dental_changes(service, scope);
  return patient;
}

void delete_patient(ServiceContext& service, const TenantScope& scope, const std::string& party_id) {
  Change change(service, scope, party_id);
  auto patient = live_in_scope(service, scope, change, party_id);
  if (auto refusal = deletion_refusal(change.sync, scope, party_id))
    throw ApiError(409, refusal->code, refusal->message);
  const auto stamp = sync::online_stamp(patient.field_clocks, change.operation_id, change.now);
  patient.deleted_at = change.now;
  patient.deleted_by_operation_id = change.operation_id;
  patient.updated_by_operation_id = change.operation_id;
  patient.updated_at = change.now;
  change.patients.write(scope, patient);
  change.sync.append_change(scope, kPatientEntityType, party_id, "delete", {}, change.operation_id,
                            change.now);
  remove_dependents(change.sync, scope, party_id, change.operation_id, stamp, change.now);
  change.tx.commit();
  sync::announce_dental_changes(service, scope);
}

}  // namespace n6::service::patients
