/*
 * Holds the fixed list of permission strings and the four built-in roles derived from it. Both
 * live in function-local statics built on first call and returned by reference. is_known and
 * built_in_role are linear searches over these lists.
 */
#include "tenancy/permissions.hpp"

#include <algorithm>

namespace n6::service::permissions {

const std::vector<std::string>& all() {
  // Owner copies this whole list and Manager copies it in order, so an entry added here reaches
  // both roles.
  static const std::vector<std::string> list = {
      "tenant:read",
      "tenant:manage-permissions",
      "branch:read",
      "branch:create",
      "branch:update",
      "branch:delete",
      "audit:read",
      "ledger:read",
      "ledger:post",
      "inventory:read",
      "inventory:move",
      "inventory:manage",
      "party:read",
      "party:manage",
      "sale:read",
      "sale:write",
      "sale:finalize",
      "purchase:read",
      "purchase:write",
      "purchase:finalize",
      "expense:read",
      "expense:write",
      "expense:finalize",
      "configuration:read",
      "configuration:manage",
      "jobs:read",
      "notifications:read",
      "report:read",
      "export:read",
      "webhook:read",
      "webhook:manage",
      "api-credential:read",
      "api-credential:manage",
      "import:read",
      "import:manage",
      "upload:read",
      "upload:write",
      "sync:read",
      "sync:write",
      "sync:resolve",
      "sync:manage",
      "extension:read",
      "extension:manage",
  };
  return list;
}

bool is_known(std::string_view permission) {
  const auto& list = all();
  return std::find(list.begin(), list.end(), permission) != list.end();
}

const std::vector<BuiltInRole>& built_in_roles() {
  static const std::vector<BuiltInRole> roles = [] {
    std::vector<BuiltInRole> out;
    // Owner: everything.
    out.push_back({"owner", "Owner", all()});
    // Manager: runs the clinic day to day; cannot change roles, credentials,
    // webhooks, extensions or devices.
    std::vector<std::string> manager;
    // Skips 5 of the 43 permissions, leaving Manager with 38.
    for (const auto& p : all()) {
      if (p == "tenant:manage-permissions" || p == "api-credential:manage" || p == "webhook:manage" ||
          p == "extension:manage" || p == "sync:manage")
        continue;
      manager.push_back(p);
    }
    out.push_back({"manager", "Manager", manager});
    // Cashier (shown as "Staff"): front desk work.
    out.push_back({"cashier",
                   "Cashier",
                   {"tenant:read", "branch:read", "party:read", "party:manage", "sale:read", "sale:write",
                    "sale:finalize", "inventory:read", "inventory:move", "expense:read", "expense:write",
                    "configuration:read", "notifications:read", "upload:read", "upload:write", "sync:read",
                    "sync:write"}});
    // Viewer: reads only.
    out.push_back({"viewer",
                   "Viewer",
                   {"tenant:read", "branch:read", "party:read", "sale:read", "purchase:read", "expense:read",
                    "inventory:read", "ledger:read", "report:read", "configuration:read",
                    "notifications:read", "upload:read", "sync:read"}});
    // Cashier and Viewer are listed explicitly, so permissions added to all() do not reach them.
    return out;
  }();
  return roles;
}

// The pointer refers into the static vector and stays valid for the program's lifetime. An unknown
// slug gives nullptr.
const BuiltInRole* built_in_role(std::string_view slug) {
  for (const auto& role : built_in_roles())
    if (role.slug == slug) return &role;
  return nullptr;
}

}  // namespace n6::service::permissions
