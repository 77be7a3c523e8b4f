#include "sync/online_change.hpp"

#include "common/security.hpp"

namespace n6::service::sync {

OnlineChange::OnlineChange(ServiceContext& service, const TenantScope& scope, std::string_view entity_type,
                           const std::string& entity_id)
    : lease(service.db().acquire()),
      tx(*lease),
      now(service.now()),
      operation_id(security::uuid_v7(now)),
      sync(service.db()) {
  sync.lock_entity(scope, std::string(entity_type), entity_id);
}

std::vector<std::string> field_names(const Json& document) {
  std::vector<std::string> names;
  for (const auto& [field, value] : document.items()) names.push_back(field);
  return names;
}

}  // namespace n6::service::sync
