/*
 * Reads the dental replica's view of a tenant: change-log positions, live entities and their
 * counts, and the caller's patient scope. Entity types with a registered entity store are read
 * through that store and reshaped by its replica_document when it has one; other types come from
 * the generic sync_entities table. Every query is bound to the scope's tenant.
 */
#include "sync/replica_repository.hpp"

#include <algorithm>

#include "db/sql_text.hpp"
#include "sync/entity_store.hpp"
#include "sync/replica_entities.hpp"

namespace n6::service::sync {

namespace {

constexpr const char* kStoredColumns =
    "entity_type, entity_id, document, deleted_at, created_at, updated_at, created_by_operation_id";

// Column indices follow the order of kStoredColumns; changing one needs the other.
EntityRow stored_from(const db::Statement& s) {
  EntityRow e;
  e.entity_type = s.text(0);
  e.entity_id = s.text(1);
  e.document = db::parse_json_column(s.text(2), Json::object());
  e.deleted_at = s.opt_int64(3);
  e.created_at = s.int64(4);
  e.updated_at = s.int64(5);
  e.created_by_operation_id = s.text(6);
  return e;
}

// A store's row as the replica sees it.
EntityRow for_replica(db::Database& db, const TenantScope& scope, const EntityStore& store, EntityRow row) {
  if (store.replica_document) row.document = store.replica_document(db, scope, row);
  return row;
}

}  // namespace

std::optional<std::int64_t> ReplicaRepository::latest_event_id(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT last_event_id FROM sync_change_heads WHERE tenant_id = ?");
  stmt.bind(1, scope.tenant_id());
  // No head row means the tenant has no events yet.
  if (!stmt.step()) return std::nullopt;
  return stmt.int64(0);
}

// Nothing when the cursor is already at or past the last event.
std::optional<TimeMs> ReplicaRepository::first_event_time_after(const TenantScope& scope,
                                                                std::int64_t after_event_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT created_at FROM sync_change_log WHERE tenant_id = ? AND event_id > ? ORDER BY event_id LIMIT "
      "1");
  stmt.bind_all(scope.tenant_id(), after_event_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.int64(0);
}

std::vector<EntityRow> ReplicaRepository::live_entities(const TenantScope& scope,
                                                        const std::string& entity_type,
                                                        const std::string& after_id, std::int64_t limit) {
  // Keyset paging: the next page starts after the last entity id returned, and an empty after_id
  // starts at the first.
  if (const auto* store = find_entity_store(entity_type)) {
    std::vector<EntityRow> out;
    for (auto& row : store->live_after(db_, scope, after_id, limit))
      out.push_back(for_replica(db_, scope, *store, std::move(row)));
    return out;
  }
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare(std::string("SELECT ") + kStoredColumns +
                    " FROM sync_entities WHERE tenant_id = ? AND entity_type = ? AND deleted_at IS NULL "
                    "AND entity_id > ? ORDER BY entity_id LIMIT ?");
  // The generic query reads at least one row even for a limit of 0 or less; store paths get the
  // limit as passed.
  stmt.bind_all(scope.tenant_id(), entity_type, after_id, std::max<std::int64_t>(limit, 1));
  std::vector<EntityRow> out;
  while (stmt.step()) out.push_back(stored_from(stmt));
  return out;
}

// Unlike live_entities, the generic query has no deleted_at filter, so deleted rows are returned
// too.
std::optional<EntityRow> ReplicaRepository::entity(const TenantScope& scope, const std::string& entity_type,
                                                   const std::string& entity_id) {
  if (const auto* store = find_entity_store(entity_type)) {
    auto row = store->find(db_, scope, entity_id);
    if (!row) return std::nullopt;
    return for_replica(db_, scope, *store, std::move(*row));
  }
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kStoredColumns +
                            " FROM sync_entities WHERE tenant_id = ? AND entity_type = ? AND entity_id = ?");
  stmt.bind_all(scope.tenant_id(), entity_type, entity_id);
  if (!stmt.step()) return std::nullopt;
  return stored_from(stmt);
}

std::map<std::string, std::int64_t> ReplicaRepository::live_counts(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT entity_type, COUNT(*) FROM sync_entities WHERE tenant_id = ? AND deleted_at IS NULL "
      "GROUP BY entity_type");
  stmt.bind(1, scope.tenant_id());
  std::map<std::string, std::int64_t> out;
  while (stmt.step()) out[stmt.text(0)] = stmt.int64(1);
  // Store counts are added after the generic counts and only when above zero, so a type with no
  // live rows is absent from the map.
  for (const auto* store : entity_stores())
    if (auto count = store->live_count(db_, scope); count > 0) out[std::string(store->entity_type)] = count;
  return out;
}

// Only the first row returned is read; no membership, or any value other than "own", answers
// "all".
std::string ReplicaRepository::patient_scope(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT r.patient_scope FROM memberships m JOIN roles r ON r.id = m.role_id "
      "WHERE m.tenant_id = ? AND m.user_id = ?");
  stmt.bind_all(scope.tenant_id(), scope.user_id());
  if (stmt.step() && stmt.text(0) == "own") return "own";
  return "all";
}

// The first patient type that has an entity store answers; with none the set is empty.
std::set<std::string> ReplicaRepository::patients_created_by_user(const TenantScope& scope) {
  for (const auto& type : replica_types())
    if (type.is_patient)
      if (const auto* store = find_entity_store(type.entity_type))
        return store->created_by(db_, scope, scope.user_id());
  return {};
}

}  // namespace n6::service::sync
