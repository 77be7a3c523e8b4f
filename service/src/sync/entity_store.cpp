/*
 * Keeps a process-wide registry of entity stores keyed by entity type, and builds a store whose
 * callbacks all act on one SyncedTable through TableRows. Registering, finding and listing each
 * hold the registry mutex while they run. The pointers they return point into the deque, which
 * only grows, so those pointers stay valid after later registrations.
 */
#include "sync/entity_store.hpp"

#include <deque>
#include <mutex>

namespace n6::service::sync {

namespace {

struct Registry {
  std::mutex mutex;
  std::deque<EntityStore> stores;  // a deque keeps the addresses handed out
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

EntityStore table_store(const SyncedTable& table) {
  EntityStore store;
  store.entity_type = table.entity_type;
  // Each callback captures the table by reference and builds a fresh TableRows on every call, so
  // the table must outlive the store.
  store.find = [&table](db::Database& db, const TenantScope& scope, const std::string& id) {
    return TableRows(db, table).find(scope, id);
  };
  store.insert = [&table](db::Database& db, const TenantScope& scope, const EntityRow& row) {
    TableRows(db, table).insert(scope, row);
  };
  store.update = [&table](db::Database& db, const TenantScope& scope, const EntityRow& row) {
    TableRows(db, table).write(scope, row);
  };
  store.live_after = [&table](db::Database& db, const TenantScope& scope, const std::string& after_id,
                              std::int64_t limit) {
    return TableRows(db, table).live_after(scope, after_id, limit);
  };
  store.live_count = [&table](db::Database& db, const TenantScope& scope) {
    return TableRows(db, table).live_count(scope);
  };
  store.created_by = [&table](db::Database& db, const TenantScope& scope, const std::string& user_id) {
    return TableRows(db, table).created_by(scope, user_id);
  };
  return store;
}

void register_entity_store(EntityStore store) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // A second store for a type that is already registered is dropped silently, so the first
  // registration wins.
  for (const auto& known : r.stores)
    if (known.entity_type == store.entity_type) return;
  r.stores.push_back(std::move(store));
}

const EntityStore* find_entity_store(std::string_view entity_type) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& store : r.stores)
    if (store.entity_type == entity_type) return &store;
  return nullptr;
}

std::vector<const EntityStore*> entity_stores() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<const EntityStore*> out;
  // Pointers come back in registration order. The lock covers only building this list, not how the
  // caller uses it afterwards.
  for (const auto& store : r.stores) out.push_back(&store);
  return out;
}

}  // namespace n6::service::sync
