// The clinic profile: its name, contact and place, and its default currency.
#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::tenancy {

struct TenantProfile {
  std::string display_name;
  std::optional<std::string> phone;
  std::optional<std::string> city;
  std::optional<std::string> region;
  std::string default_currency;
};

std::optional<TenantProfile> read_profile(db::Database& db, const TenantScope& scope);
void write_profile(db::Database& db, const TenantScope& scope, const TenantProfile& profile);

}  // namespace n6::service::tenancy
