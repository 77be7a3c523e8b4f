// Rows of the tenancy area: tenants and memberships.
#pragma once

#include <string>
#include <vector>

namespace n6::service {

struct TenantRow {
  std::string id;
  std::string slug;
  std::string display_name;
  std::string business_template;
};

struct MembershipRow {
  std::string id;
  std::string tenant_id;
  std::string user_id;
  std::string role_id;
  std::string role_slug;
  std::vector<std::string> permissions;
  std::string status;
};

}  // namespace n6::service
