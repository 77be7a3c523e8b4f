// The configuration area: resolved configuration, the user's preferences, business
// templates, and publishing a tenant's configuration.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::configuration {

std::vector<db::MigrationStep> migrations();
void register_routes(Router& router, ServiceContext& context);

// Publishes tenant-level overrides as the next configuration version and announces the change
// to the tenant's connections. Returns the new version number.
std::int64_t publish_tenant_configuration(ServiceContext& context, const TenantScope& scope,
                                          const Json& overrides,
                                          const std::optional<std::string>& by = std::nullopt);

// The clinic's IANA time zone: `locale.timezone` of the tenant's published configuration
// resolved over its business template and the platform defaults (no user's overrides); "UTC"
// when that is no text.
std::string clinic_time_zone(ServiceContext& context, const TenantScope& scope);

}  // namespace n6::service::configuration
