// One online change of clinic entities: a transaction, the change's operation id and time, the
// entity locked in the sync tables for the whole change (the order every writer keeps), and its
// tail in one call: the change-log events, the commit, and the announcement to the tenant's
// replicas ("dental_changes").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/service_context.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

class OnlineChange {
 public:
  OnlineChange(ServiceContext& service, const TenantScope& scope, std::string_view entity_type,
               const std::string& entity_id);

  // Locks one more entity until the end of the change.
  void lock(std::string_view entity_type, const std::string& entity_id);
  // Appends a change-log event of this change, in its transaction.
  void record(std::string_view entity_type, const std::string& entity_id, const std::string& action,
              const std::vector<std::string>& changed_fields);
  // Commits the change and announces it.
  void finish();
  // Appends the change's last event, commits and announces.
  void finish(std::string_view entity_type, const std::string& entity_id, const std::string& action,
              const std::vector<std::string>& changed_fields);

  ServiceContext& service() const { return service_; }
  const TenantScope& scope() const { return scope_; }
  db::Database& db() const { return service_.db(); }

 private:
  ServiceContext& service_;
  const TenantScope& scope_;
  db::Database::Lease lease_;
  db::Transaction tx_;

 public:
  const TimeMs now;
  const std::string operation_id;
  Repository sync;
};

// The names of a document's fields (the fields a change-log entry names).
std::vector<std::string> field_names(const Json& document);

}  // namespace n6::service::sync
