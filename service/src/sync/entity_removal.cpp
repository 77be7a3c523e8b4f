/*
 * Carries out the steps shared by every delete of a synced row. It asks the row's entity store
 * whether the delete is refused, and it sets the tombstone fields. It then cascades the delete to
 * the rows of stores declared as removed with the row's type.
 */
#include "sync/entity_removal.hpp"

namespace n6::service::sync {

std::optional<Refusal> delete_refusal(Repository& repo, const TenantScope& scope, const EntityRow& row) {
  const auto* store = find_entity_store(row.entity_type);
  // A type with no store, or whose store has no refuse_delete, is never refused.
  if (!store || !store->refuse_delete) return std::nullopt;
  return store->refuse_delete(repo, scope, row);
}

void tombstone(EntityRow& row, const std::string& operation_id, TimeMs now) {
  row.deleted_at = now;
  row.deleted_by_operation_id = operation_id;
  row.updated_by_operation_id = operation_id;
  row.updated_at = now;
}

void remove_dependents(Repository& repo, const TenantScope& scope, const EntityRow& row,
                       const DeleteContext& context) {
  if (const auto* store = find_entity_store(row.entity_type); store && store->after_delete)
    store->after_delete(repo, scope, row, context);
  for (const auto* dependent : entity_stores()) {
    // Only stores whose removed_with names this type, and which can list an owner's live rows,
    // take part.
    if (dependent->removed_with != row.entity_type || !dependent->live_of_owner) continue;
    for (auto& owned : dependent->live_of_owner(repo.database(), scope, row.entity_id)) {
      // Each dependent row is locked, tombstoned with the owner's operation and time, written, and
      // logged as a delete.
      repo.lock_entity(scope, owned.entity_type, owned.entity_id);
      tombstone(owned, context.operation_id, context.now);
      repo.update_entity(scope, owned, context.now);
      repo.append_change(scope, owned.entity_type, owned.entity_id, "delete", {}, context.operation_id,
                         context.now);
    }
  }
}

}  // namespace n6::service::sync
