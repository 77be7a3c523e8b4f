#include "sync/patient_scope.hpp"

#include "sync/entity_store.hpp"

namespace n6::service::sync {

PatientFilter PatientFilter::for_user(ReplicaRepository& repo, const TenantScope& scope) {
  PatientFilter filter;
  filter.scope_ = repo.patient_scope(scope);
  if (filter.scope_ == "own") filter.own_patients_ = repo.patients_created_by_user(scope);
  return filter;
}

bool PatientFilter::visible(const ReplicaType& type, const EntityRow& row) const {
  if (scope_ != "own") return true;
  if (!type.is_patient && type.patient_fields.empty()) return true;
  const auto* store = find_entity_store(type.entity_type);
  auto patient =
      store && store->patient_of ? store->patient_of(row) : patient_of(type, row.entity_id, row.document);
  return patient && own_patients_.contains(*patient);
}

}  // namespace n6::service::sync
