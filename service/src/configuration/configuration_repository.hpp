// Configuration layers: published versions, the draft, and each user's overrides.
#pragma once

#include <optional>
#include <string>

#include "common/common.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::configuration {

struct ConfigLayer {
  Json overrides = Json::object();
  std::int64_t version_number = 0;
};

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  // Version 1 and the draft of a new tenant.
  void initialise(const TenantScope& scope, const Json& overrides, TimeMs now);
  ConfigLayer published(const TenantScope& scope);
  ConfigLayer draft(const TenantScope& scope);
  Json user_overrides(const TenantScope& scope);
  // Merges `patch` into the scope user's overrides (null removes a key); returns the result.
  Json merge_user_overrides(const TenantScope& scope, const Json& patch, TimeMs now);
  // Writes a new published version with `overrides` merged in, and the draft along.
  std::int64_t publish_tenant_overrides(const TenantScope& scope, const Json& overrides,
                                        const std::optional<std::string>& by, TimeMs now);

 private:
  db::Database& db_;
};

}  // namespace n6::service::configuration
