// The delete of a synced row, online or pushed alike: the refusal its entity store states, the
// tombstone, and what the delete takes along in its transaction (the store's own after-delete
// work, then the rows of every store removed with this type, each with its change-log event).
#pragma once

#include <optional>
#include <string>

#include "http/tenant_scope.hpp"
#include "sync/entity_store.hpp"
#include "sync/push_validation.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

// Why the row may not go, when its store says so.
std::optional<Refusal> delete_refusal(Repository& repo, const TenantScope& scope, const EntityRow& row);

// Marks the row deleted by `operation_id` at `now`.
void tombstone(EntityRow& row, const std::string& operation_id, TimeMs now);

// What goes with the deleted row; call after the row's own change-log event.
void remove_dependents(Repository& repo, const TenantScope& scope, const EntityRow& row,
                       const DeleteContext& context);

}  // namespace n6::service::sync
