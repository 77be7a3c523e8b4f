// What an accepted operation does to the generically stored entity it names: create, upsert,
// update or status change (per-field last writer wins), delete (tombstone), or a stock
// movement. Runs inside the operation's transaction and writes the entity, its conflicts and
// the change log there.
#pragma once

#include <string>

#include "http/tenant_scope.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/operation_kinds.hpp"
#include "sync/operation_result.hpp"
#include "sync/push_validation.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

struct EffectInput {
  const OperationKind& kind;
  const Target& target;
  const Json& payload;
  const std::string& operation_id;
  const HlcStamp& stamp;
  TimeMs now;
};

// Outcome "accepted", "conflicted" (with a stored conflict) or "rejected" ("ENTITY_NOT_FOUND"; for a
// patient that cannot be deleted, the refusal's code; for tooth notes "DENTAL_PATIENT_NOT_FOUND",
// "DENTAL_TOOTH_NOTE_NOT_FOUND" or "VALIDATION_ERROR"). Deleting a patient cancels its open
// appointments and removes its tooth notes.
OperationResult apply_effect(Repository& repo, const TenantScope& scope, const EffectInput& in);

}  // namespace n6::service::sync
