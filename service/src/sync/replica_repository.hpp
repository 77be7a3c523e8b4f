// What the dental replica calls read: the head of the tenant's change log, the stored entities
// page by page, live counts, and what decides a user's patient scope.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

class ReplicaRepository {
 public:
  explicit ReplicaRepository(db::Database& db) : db_(db) {}

  // The id of the tenant's last change-log event; nothing before the first one.
  std::optional<std::int64_t> latest_event_id(const TenantScope& scope);
  // When the first event after `after_event_id` was recorded; nothing when none follows it.
  std::optional<TimeMs> first_event_time_after(const TenantScope& scope, std::int64_t after_event_id);

  // Live entities of one type with an id above `after_id` (all when empty), in id order.
  std::vector<EntityRow> live_entities(const TenantScope& scope, const std::string& entity_type,
                                       const std::string& after_id, std::int64_t limit);
  // One entity, deleted or not. Rows of an area's own table carry their replica document.
  std::optional<EntityRow> entity(const TenantScope& scope, const std::string& entity_type,
                                  const std::string& entity_id);
  // Live entities per type (types without any are absent).
  std::map<std::string, std::int64_t> live_counts(const TenantScope& scope);

  // The patient scope of the scope user's role: "own" or "all".
  std::string patient_scope(const TenantScope& scope);
  // The patients (deleted ones too) the scope user created, online or by pushed operations
  // (from the store of the replica's patient type).
  std::set<std::string> patients_created_by_user(const TenantScope& scope);

 private:
  db::Database& db_;
};

}  // namespace n6::service::sync
