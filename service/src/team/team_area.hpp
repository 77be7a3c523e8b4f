// The clinic's team: creating employees, changing their roles, their sign-in codes and PINs,
// deactivating them, and the clinic's role templates. Every route needs
// `tenant:manage-permissions`; the rules that hold whoever calls are in team_rules.hpp.
// (Listing members and roles is the tenancy area's.)
#pragma once

#include "common/service_context.hpp"
#include "http/router.hpp"

namespace n6::service::team {

void register_routes(Router& router, ServiceContext& context);

// Parts of register_routes, one file each.
void register_member_routes(Router& router, ServiceContext& context);
void register_role_routes(Router& router, ServiceContext& context);

}  // namespace n6::service::team
