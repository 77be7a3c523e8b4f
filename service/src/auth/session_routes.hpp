// The signed-in user's own sign-ins and sessions: GET /auth/login-history,
// POST /auth/sessions/revoke-others and POST /auth/sessions/revoke-all.
#pragma once

#include "common/service_context.hpp"
#include "http/router.hpp"

namespace n6::service::auth {

void register_session_routes(Router& router, ServiceContext& context);

}  // namespace n6::service::auth
