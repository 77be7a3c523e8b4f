// Tenants, branches, users, roles, memberships and support sessions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "db/database.hpp"
#include "db/paging.hpp"
#include "http/tenant_scope.hpp"
#include "tenancy/tenancy_types.hpp"

namespace n6::service::tenancy {

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  std::optional<TenantRow> tenant(const TenantScope& scope);
  std::optional<TenantRow> tenant_by_slug(const std::string& slug);

  // What the pipeline checks before a scope exists: the user's active membership of a tenant,
  // and whether a branch is one of that tenant's.
  std::optional<MembershipRow> active_membership(const std::string& tenant_id, const std::string& user_id);
  bool branch_in_tenant(const std::string& tenant_id, const std::string& branch_id);

  // The user's active memberships (only of `only_tenant` when given), searched by tenant name.
  db::ListResult memberships(const std::string& user_id, const std::optional<std::string>& only_tenant,
                             const std::string& q, const db::Page& page);
  std::optional<std::string> first_tenant_of(const std::string& user_id);

  db::ListResult branches(const TenantScope& scope, bool include_deleted, const db::Page& page);
  db::ListResult roles(const TenantScope& scope, bool include_deleted, const std::string& q,
                       const db::Page& page);
  db::ListResult members(const TenantScope& scope, const std::string& q, const db::Page& page);

  Json active_support_sessions(const TenantScope& scope, TimeMs now);
  void add_support_session(const TenantScope& scope, const std::string& kind, const std::string& admin_email,
                           const std::string& mode, TimeMs now, TimeMs expires_at);

  // Creation (demo seed, tests, administration).
  // A tenant with its built-in roles and a default branch.
  struct NewTenant {
    TenantRow tenant;
    std::string default_branch_id;
  };
  NewTenant create_tenant(const std::string& slug, const std::string& display_name,
                          const std::string& business_template, const std::string& default_branch_name,
                          TimeMs now);
  std::string add_branch(const TenantScope& scope, const std::string& name, TimeMs now);
  std::string create_user(const std::optional<std::string>& email, const std::string& display_name,
                          const std::optional<std::string>& password_hash, TimeMs now);
  std::string add_membership(const TenantScope& scope, const std::string& user_id,
                             const std::string& role_slug, const std::string& name, TimeMs now);
  std::optional<std::string> find_membership_by_name(const TenantScope& scope, const std::string& name);
  std::optional<std::string> role_id(const TenantScope& scope, const std::string& slug);

 private:
  db::Database& db_;
};

std::vector<std::string> parse_permissions(const std::string& text);

}  // namespace n6::service::tenancy
