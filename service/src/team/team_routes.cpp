/*
 * Registers the member routes and then the role routes on the same router.
 */
#include "team/team_area.hpp"

namespace n6::service::team {

void register_routes(Router& router, ServiceContext& context) {
  register_member_routes(router, context);
  register_role_routes(router, context);
}

}  // namespace n6::service::team
