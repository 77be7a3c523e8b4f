// The tenant a request acts in, as the pipeline verified it: the tenant of X-Tenant-Id that
// the signed-in user is an active member of, the branch of X-Branch-Id when given and valid,
// the user and the membership's permissions. Only the pipeline builds one from a request, and
// every tenant-scoped repository method takes one, so a tenant id read from a body can never
// reach a query.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace n6::service {

class Pipeline;
struct TrustedScope;

class TenantScope {
 public:
  const std::string& tenant_id() const { return tenant_id_; }
  const std::optional<std::string>& branch_id() const { return branch_id_; }
  const std::string& user_id() const { return user_id_; }
  const std::string& role_slug() const { return role_slug_; }
  const std::vector<std::string>& permissions() const { return permissions_; }
  bool has_permission(const std::string& permission) const {
    return std::find(permissions_.begin(), permissions_.end(), permission) != permissions_.end();
  }

 private:
  friend class Pipeline;
  friend struct TrustedScope;
  TenantScope(std::string tenant_id, std::optional<std::string> branch_id, std::string user_id,
              std::string role_slug, std::vector<std::string> permissions)
      : tenant_id_(std::move(tenant_id)),
        branch_id_(std::move(branch_id)),
        user_id_(std::move(user_id)),
        role_slug_(std::move(role_slug)),
        permissions_(std::move(permissions)) {}

  std::string tenant_id_;
  std::optional<std::string> branch_id_;
  std::string user_id_;
  std::string role_slug_;
  std::vector<std::string> permissions_;
};

// The service acting on its own behalf (the demo seed, the administration calls of tests,
// work the service starts itself) names a tenant it knows. Never for a tenant id from a request.
struct TrustedScope {
  static TenantScope of(std::string tenant_id) {
    return TenantScope(std::move(tenant_id), std::nullopt, "", "", {});
  }
  // The same, for records the service makes in a user's name (the demo owner's patients): the
  // user is who they count as created by. Grants no permission.
  static TenantScope of(std::string tenant_id, std::string user_id) {
    return TenantScope(std::move(tenant_id), std::nullopt, std::move(user_id), "", {});
  }
};

}  // namespace n6::service
