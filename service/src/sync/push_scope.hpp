// The caller's patient scope over one pushed operation: the rule of the replica answers
// (sync/patient_scope.hpp) held to the entity an operation writes. Under "own", a pushed create,
// update or delete applies only to an entity the caller sees as it is stored and as the change
// would leave it, so an operation can neither reach another user's patient nor move a record
// onto or off one. The patients are read as the check needs them, inside the operation's
// transaction: a patient that an earlier operation of the same push created counts.
#pragma once

#include <optional>
#include <string>

#include "http/tenant_scope.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

class PushScope {
 public:
  // The scope of the caller's role.
  PushScope(Repository& repo, const TenantScope& scope);

  // Whether the caller sees the row. A row of a patient type is seen when the caller created
  // it (a new row: when `created_by_user_id` is the caller's); another row of a type that
  // belongs to patients when the patient it names is one the caller created.
  bool sees(const EntityRow& row) const;

 private:
  bool own() const;  // read once, when a row of a patient is first checked
  bool own_patient(const std::string& party_id) const;

  Repository& repo_;
  const TenantScope& scope_;
  mutable std::optional<bool> own_;
};

}  // namespace n6::service::sync
