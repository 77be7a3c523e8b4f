// The permission strings of the contract and the built-in roles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace n6::service::permissions {

const std::vector<std::string>& all();
bool is_known(std::string_view permission);

struct BuiltInRole {
  std::string slug;
  std::string display_name;
  std::vector<std::string> permissions;
};

// "owner", "manager", "cashier", "viewer", in that order.
const std::vector<BuiltInRole>& built_in_roles();
const BuiltInRole* built_in_role(std::string_view slug);

}  // namespace n6::service::permissions
