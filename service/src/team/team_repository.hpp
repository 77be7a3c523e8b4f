// The team's rows as its changes read and write them: members with their roles, and roles.
// Callers hold a transaction and lock_team() around a check and the change it guards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::team {

struct TeamMember {
  std::string id;
  std::string user_id;
  std::string name;
  std::string status;
  std::string role_id;
  std::string role_slug;
};

struct TeamRole {
  std::string id;
  std::string slug;
  std::string display_name;
  bool is_platform_default = false;
  std::string patient_scope;
  std::vector<std::string> permissions;
  TimeMs created_at = 0;
};

Json role_json(const TeamRole& role);

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  // Serialises the tenant's team changes until the end of the current transaction.
  void lock_team(const TenantScope& scope);

  std::optional<TeamMember> member(const TenantScope& scope, const std::string& membership_id);
  // A role that is not archived.
  std::optional<TeamRole> role(const TenantScope& scope, const std::string& role_id);
  // The patient scope ("own" or "all") of the scope user's own role.
  std::string caller_patient_scope(const TenantScope& scope);
  // Whether an active or waiting member has this name (letter case aside).
  bool name_in_use(const TenantScope& scope, const std::string& name);
  // Members that are not deactivated holding the role.
  std::int64_t role_holders(const TenantScope& scope, const std::string& role_id);
  // The users whose membership holds the role (active, waiting or suspended).
  std::vector<std::string> role_holder_users(const TenantScope& scope, const std::string& role_id);
  bool has_other_active_membership(const TenantScope& scope, const std::string& user_id);

  // A new account without e-mail or password and its membership, waiting for activation by
  // its first sign-in code. Returns the membership id and the user id.
  std::pair<std::string, std::string> add_waiting_member(const TenantScope& scope, const std::string& name,
                                                         const std::string& role_id,
                                                         const std::optional<std::string>& branch_id,
                                                         TimeMs now);
  void set_member_role(const TenantScope& scope, const std::string& membership_id,
                       const std::string& role_id);
  // Marks the membership inactive and voids its sign-in codes.
  void deactivate_member(const TenantScope& scope, const std::string& membership_id);
  void mark_pin_reset(const TenantScope& scope, const std::string& membership_id, TimeMs now);

  TeamRole add_role(const TenantScope& scope, const std::string& slug, const std::string& name,
                    const std::vector<std::string>& permissions, const std::string& patient_scope,
                    TimeMs now);
  void update_role(const TenantScope& scope, const TeamRole& role);
  void archive_role(const TenantScope& scope, const std::string& role_id, TimeMs now);

 private:
  db::Database& db_;
};

}  // namespace n6::service::team
