/*
 * Decides whether a pushed row lies within the caller's patient scope, reading the role's scope
 * once per PushScope and looking patients up through the repository the operation writes with.
 */
#include "sync/push_scope.hpp"

#include "sync/patient_scope.hpp"
#include "sync/replica_repository.hpp"

namespace n6::service::sync {

namespace {

// The first type flagged is_patient; with none, own_patient finds no patient the caller owns.
const ReplicaType* patient_type() {
  for (const auto& type : replica_types())
    if (type.is_patient) return &type;
  return nullptr;
}

}  // namespace

PushScope::PushScope(Repository& repo, const TenantScope& scope) : repo_(repo), scope_(scope) {}

bool PushScope::own() const {
  if (!own_) own_ = ReplicaRepository(repo_.database()).patient_scope(scope_) == "own";
  return *own_;
}

bool PushScope::sees(const EntityRow& row) const {
  const ReplicaType* type = find_replica_type(row.entity_type);
  // Unknown types, types of no patient and the "all" scope pass; this order means the role's scope
  // is read only for a patient-bound row.
  if (!type || !belongs_to_patients(*type) || !own()) return true;
  if (type->is_patient) return row.created_by_user_id == scope_.user_id();
  auto patient = patient_of_row(*type, row);
  return patient && own_patient(*patient);
}

bool PushScope::own_patient(const std::string& party_id) const {
  const ReplicaType* type = patient_type();
  if (!type) return false;
  auto patient = repo_.entity(scope_, std::string(type->entity_type), party_id);
  return patient && patient->created_by_user_id == scope_.user_id();
}

}  // namespace n6::service::sync
