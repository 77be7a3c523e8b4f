// The patients' entity store: the sync area's pushed patient kinds, bootstrap, pull and status
// read and write the patients' own table through it.
#include "patients/patient_removal.hpp"
#include "patients/patient_request.hpp"
#include "patients/patients_area.hpp"
#include "patients/patients_repository.hpp"

namespace n6::service::patients {

namespace {

// A pushed create or update, read by the online route's reader in its pushed form. A create's
// document names its own id, as an online create's does.
sync::PushedBody read_pushed(const sync::OperationKind& kind, const Json& body) {
  if (kind.effect != sync::Effect::Create)
    return {false, read_update_request(body, http::BodyOrigin::Pushed)};
  auto request = read_create_request(body, http::BodyOrigin::Pushed);
  if (request.id) request.fields["id"] = *request.id;
  return {true, std::move(request.fields)};
}

}  // namespace

sync::EntityStore entity_store() {
  auto store = sync::table_store(kPatientsTable);
  store.patient_of = [](const sync::EntityRow& row) { return std::optional(row.entity_id); };
  store.read_pushed = read_pushed;
  store.refuse_delete = [](sync::Repository& repo, const TenantScope& scope, const sync::EntityRow& row) {
    return deletion_refusal(repo, scope, row.entity_id);
  };
  store.after_delete = [](sync::Repository& repo, const TenantScope& scope, const sync::EntityRow& row,
                          const sync::DeleteContext& context) {
    cancel_open_appointments(repo, scope, row.entity_id, context.operation_id, context.stamp, context.now);
  };
  return store;
}

}  // namespace n6::service::patients
