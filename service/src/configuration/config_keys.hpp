// The tenant configuration keys the client reads: default values, the layers
// that may set each key, and validation of the values a user may override.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"

namespace n6::service::config {

enum Layer : unsigned {
  kTemplate = 1u << 0,
  kTenant = 1u << 1,
  kBranch = 1u << 2,
  kUser = 1u << 3,
};

struct KeyInfo {
  std::string key;
  Json default_value;
  unsigned layers;  // bit set of Layer
};

const std::vector<KeyInfo>& keys();
const KeyInfo* find_key(const std::string& key);

// Every key with its default: the platform layer.
Json platform_defaults();

// Values a business template sets over the platform defaults ("dental", "general").
Json template_values(const std::string& template_id);

// Business templates offered by GET /v1/business-templates.
struct BusinessTemplate {
  std::string id;
  std::string slug;
  std::string display_name;
  std::string description;
};
const std::vector<BusinessTemplate>& business_templates();

// Checks one user-level override. Returns an error message, or nothing when valid.
std::optional<std::string> validate_user_value(const std::string& key, const Json& value);

// The four allowed employee session lifetimes; anything else becomes `fallback`
// when that is allowed, else 86400.
std::int64_t employee_ttl_seconds(const Json& value, std::int64_t fallback = 86400);

// Resolves the layers: platform < template < tenant < user (only user-scoped keys).
Json resolve(const std::string& template_id, const Json& tenant_overrides, const Json& user_overrides);

}  // namespace n6::service::config
