/*
 * Decides which rows a user's replica may see under the patient scope. A filter made for a user
 * records the scope and, for "own", the patients that user created. Rows of patient-bound types
 * are then shown only when their patient is among those.
 */
#include "sync/patient_scope.hpp"

#include "sync/entity_store.hpp"

namespace n6::service::sync {

bool belongs_to_patients(const ReplicaType& type) {
  return type.is_patient || !type.patient_fields.empty();
}

std::optional<std::string> patient_of_row(const ReplicaType& type, const EntityRow& row) {
  const auto* store = find_entity_store(type.entity_type);
  // Prefers the store's patient_of when a store is registered and sets it; otherwise it falls back
  // to the generic lookup by type and document.
  return store && store->patient_of ? store->patient_of(row) : patient_of(type, row.entity_id, row.document);
}

PatientFilter PatientFilter::for_user(ReplicaRepository& repo, const TenantScope& scope) {
  PatientFilter filter;
  filter.scope_ = repo.patient_scope(scope);
  // The own-patient set is loaded only when the scope is "own", the one scope that uses it.
  if (filter.scope_ == "own") filter.own_patients_ = repo.patients_created_by_user(scope);
  return filter;
}

bool PatientFilter::visible(const ReplicaType& type, const EntityRow& row) const {
  if (scope_ != "own" || !belongs_to_patients(type)) return true;
  auto patient = patient_of_row(type, row);
  // Under "own", a row with no patient is hidden.
  return patient && own_patients_.contains(*patient);
}

bool PatientFilter::sees_patient(const std::string& party_id) const {
  return scope_ != "own" || own_patients_.contains(party_id);
}

}  // namespace n6::service::sync
