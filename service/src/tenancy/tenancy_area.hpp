// The tenancy area: tenants, branches, roles, members and the user's memberships.
#pragma once

#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"

namespace n6::service::tenancy {

std::vector<db::MigrationStep> migrations();
void register_routes(Router& router, ServiceContext& context);
// GET and PATCH /tenant/profile (added by register_routes).
void register_profile_routes(Router& router, ServiceContext& context);

}  // namespace n6::service::tenancy
