// One patient-scope filter for every replica answer (bootstrap, pull, status counts).
// A role's patient scope is "all" or "own". Under "own" a user's patients are the patients
// created by operations that user pushed; entities of a patient (appointments, visits,
// treatments, tooth notes, patient payments, patient files) are visible only when they name one
// of those patients, and entities that belong to no patient are visible to everyone.
#pragma once

#include <set>
#include <string>

#include "common/common.hpp"
#include "sync/replica_entities.hpp"
#include "sync/replica_repository.hpp"

namespace n6::service::sync {

class PatientFilter {
 public:
  // The filter of the scope user's role.
  static PatientFilter for_user(ReplicaRepository& repo, const TenantScope& scope);

  // "own" or "all".
  const std::string& scope_name() const { return scope_; }
  // Whether the row is visible; the patient a row belongs to comes from its type's entity store
  // when it has one, else from the replica type's patient fields.
  bool visible(const ReplicaType& type, const EntityRow& row) const;

 private:
  std::string scope_ = "all";
  std::set<std::string> own_patients_;
};

}  // namespace n6::service::sync
