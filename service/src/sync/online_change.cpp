/*
 * Runs one online change on a pooled connection. The constructor opens a transaction, fixes the
 * change's time and a time-based operation id, and locks the first entity. Members initialize in
 * declaration order: lease_ before tx_, and now before operation_id, which derives from it. record
 * adds change-log events inside the transaction. finish commits and then announces.
 */
#include "sync/online_change.hpp"

#include "common/security.hpp"
#include "sync/dental_changes.hpp"

namespace n6::service::sync {

OnlineChange::OnlineChange(ServiceContext& service, const TenantScope& scope, std::string_view entity_type,
                           const std::string& entity_id)
    : service_(service),
      scope_(scope),
      lease_(service.db().acquire()),
      tx_(*lease_),
      now(service.now()),
      operation_id(security::uuid_v7(now)),
      sync(service.db()) {
  lock(entity_type, entity_id);
}

void OnlineChange::lock(std::string_view entity_type, const std::string& entity_id) {
  sync.lock_entity(scope_, std::string(entity_type), entity_id);
}

void OnlineChange::record(std::string_view entity_type, const std::string& entity_id,
                          const std::string& action, const std::vector<std::string>& changed_fields) {
  sync.append_change(scope_, std::string(entity_type), entity_id, action, changed_fields, operation_id, now);
}

void OnlineChange::finish() {
  tx_.commit();
  // The announcement comes only after commit returns, so replicas are not told of a change that
  // failed to commit.
  announce_dental_changes(service_, scope_);
}

void OnlineChange::finish(std::string_view entity_type, const std::string& entity_id,
                          const std::string& action, const std::vector<std::string>& changed_fields) {
  record(entity_type, entity_id, action, changed_fields);
  finish();
}

// Names come in the order the Json object iterates its fields.
std::vector<std::string> field_names(const Json& document) {
  std::vector<std::string> names;
  for (const auto& [field, value] : document.items()) names.push_back(field);
  return names;
}

}  // namespace n6::service::sync
