// One online change of a clinic entity: a transaction, the change's operation id and time, and
// the entity locked in the sync tables for the whole change (the order every writer keeps).
// Feature areas add their own repositories beside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/service_context.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

struct OnlineChange {
  OnlineChange(ServiceContext& service, const TenantScope& scope, std::string_view entity_type,
               const std::string& entity_id);
  db::Database::Lease lease;
  db::Transaction tx;
  TimeMs now;
  std::string operation_id;
  Repository sync;
};

// The names of a document's fields (the fields a change-log entry names).
std::vector<std::string> field_names(const Json& document);

}  // namespace n6::service::sync
