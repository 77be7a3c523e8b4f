/*
 * Applies the online create, update and delete of a store-backed row, each inside the caller's
 * OnlineChange. A create answers a retried id from the stored row. An update merges with a stamp
 * after the row's clocks. A delete asks for refusals, writes a tombstone and its event, removes
 * dependents, and then commits.
 */
#include "sync/online_rows.hpp"

#include "sync/entity_removal.hpp"
#include "sync/field_merge.hpp"

namespace n6::service::sync {

CreatedRow create_row(OnlineChange& change, const EntityStore& store, const std::string& id,
                      const Json& document, const std::string& fingerprint, std::string_view noun) {
  const auto& scope = change.scope();
  // Locking before the lookup makes two creates of one id run one after the other, so the second
  // finds the first's row.
  change.lock(store.entity_type, id);
  if (auto existing = store.find(change.db(), scope, id)) {
    // The fingerprint is checked first, so a different body sent to a deleted id gets the "A
    // different" message.
    if (existing->request_hash != fingerprint)
      throw ApiError(409, "CONFLICT",
                     "A different " + std::string(noun) + " was already created with this id");
    if (existing->deleted_at)
      throw ApiError(409, "CONFLICT", "The " + std::string(noun) + " created with this id was deleted");
    // A repeated create returns the stored row without an event or a commit of its own.
    return {*existing, true};
  }
  EntityRow row;
  row.entity_type = std::string(store.entity_type);
  row.entity_id = id;
  row.document = document;
  // With no prior clocks the stamp is the service's own time with counter 0, and every field gets
  // that one stamp.
  row.field_clocks = clocks_for(document, online_stamp(Json::object(), change.operation_id, change.now));
  row.created_by_user_id = scope.user_id();
  row.created_by_operation_id = change.operation_id;
  row.updated_by_operation_id = change.operation_id;
  row.request_hash = fingerprint;
  row.created_at = change.now;
  row.updated_at = change.now;
  store.insert(change.db(), scope, row);
  change.finish(store.entity_type, id, "upsert", field_names(document));
  return {row, false};
}

EntityRow update_row(OnlineChange& change, const EntityStore& store, EntityRow row, const Json& changes) {
  // An empty change returns at once: nothing is written, recorded or committed.
  if (changes.empty()) return row;
  const auto stamp = online_stamp(row.field_clocks, change.operation_id, change.now);
  auto merged = merge_fields(row.document, row.field_clocks, changes, stamp);
  row.updated_by_operation_id = change.operation_id;
  row.updated_at = change.now;
  store.update(change.db(), change.scope(), row);
  // The online stamp is after every parseable clock, so `written` normally names every changed
  // field.
  change.finish(store.entity_type, row.entity_id, "upsert", merged.written);
  return row;
}

void delete_row(OnlineChange& change, const EntityStore& store, EntityRow row) {
  const auto& scope = change.scope();
  if (auto refusal = delete_refusal(change.sync, scope, row))
    throw ApiError(409, refusal->code, refusal->reason);
  // The stamp is taken from the clocks as they are before the tombstone, and is passed to
  // dependents for the fields they change.
  const auto stamp = online_stamp(row.field_clocks, change.operation_id, change.now);
  tombstone(row, change.operation_id, change.now);
  store.update(change.db(), scope, row);
  change.record(store.entity_type, row.entity_id, "delete", {});
  // Dependents are removed after the row's own delete event and before the single commit.
  remove_dependents(change.sync, scope, row, DeleteContext{change.operation_id, stamp, change.now});
  change.finish();
}

}  // namespace n6::service::sync
