// One patient-scope filter for every replica answer (bootstrap, pull, status counts).
// A role's patient scope is "all" or "own". Under "own" a user's patients are the patients the
// user created, online or by operations the user pushed; entities of a patient (appointments,
// visits, treatments, tooth notes, patient payments, patient files) are visible only when they
// name one of those patients, and entities of types that belong to no patient are visible to
// everyone. Pushed changes are held to the same rule (sync/push_scope.hpp).
#pragma once

#include <optional>
#include <set>
#include <string>

#include "common/common.hpp"
#include "sync/replica_entities.hpp"
#include "sync/replica_repository.hpp"

namespace n6::service::sync {

// Whether entities of the type belong to a patient (a patient belongs to itself).
bool belongs_to_patients(const ReplicaType& type);
// The patient a row belongs to: from its type's entity store when it has one, else from the
// replica type's patient fields; nothing for a row that names none.
std::optional<std::string> patient_of_row(const ReplicaType& type, const EntityRow& row);

class PatientFilter {
 public:
  // The filter of the scope user's role.
  static PatientFilter for_user(ReplicaRepository& repo, const TenantScope& scope);

  // "own" or "all".
  const std::string& scope_name() const { return scope_; }
  // Whether the row is visible; the patient a row belongs to comes from its type's entity store
  // when it has one, else from the replica type's patient fields.
  bool visible(const ReplicaType& type, const EntityRow& row) const;
  // Whether the rows of that patient are visible.
  bool sees_patient(const std::string& party_id) const;

 private:
  std::string scope_ = "all";
  std::set<std::string> own_patients_;
};

}  // namespace n6::service::sync
