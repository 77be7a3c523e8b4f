// What an accepted operation does to the entity it names: create, upsert, update or status
// change (per-field last writer wins), delete (tombstone), or a stock movement. A type with an
// entity store (sync/entity_store.hpp) is written to its area's table, its body read by the
// area's reader; other types are generic documents. Runs inside the operation's transaction
// and writes the entity, its conflicts and the change log there.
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

// Outcome "accepted", "conflicted" (with a stored conflict) or "rejected" ("ENTITY_NOT_FOUND" or
// the store's not-found code; "VALIDATION_ERROR" naming each field the area's reader refuses
// with its message; the owner's missing code; the code of a delete the store refuses). Under
// the caller's patient scope "own", an entity the caller does not see, as stored or as the
// change would leave it, is answered as one that is not there (sync/push_scope.hpp).
OperationResult apply_effect(Repository& repo, const TenantScope& scope, const EffectInput& in);

}  // namespace n6::service::sync
