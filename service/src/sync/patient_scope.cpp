#include "sync/patient_scope.hpp"

namespace n6::service::sync {

PatientFilter PatientFilter::for_user(ReplicaRepository& repo, const TenantScope& scope) {
  PatientFilter filter;
  filter.scope_ = repo.patient_scope(scope);
  if (filter.scope_ == "own") filter.own_patients_ = repo.patients_created_by_user(scope);
  return filter;
}

bool PatientFilter::visible(const ReplicaType& type, const std::string& entity_id,
                            const Json& document) const {
  if (scope_ != "own") return true;
  if (!type.is_patient && type.patient_fields.empty()) return true;
  auto patient = patient_of(type, entity_id, document);
  return patient && own_patients_.contains(*patient);
}

}  // namespace n6::service::sync
