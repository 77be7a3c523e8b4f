// The sign-in area: password and code sign-in, sign-out, the current session, invitations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::auth {

std::vector<db::MigrationStep> migrations();

// The area's state (sign-in throttling) lives as long as the returned object.
std::shared_ptr<void> register_routes(Router& router, ServiceContext& context);

// A fresh unique eight-digit sign-in code for a membership (its earlier codes are revoked).
std::string issue_sign_in_code(ServiceContext& context, const std::string& membership_id);
// Creates an invitation to the scope's tenant and returns its token.
std::string create_invitation(ServiceContext& context, const TenantScope& scope, const std::string& email,
                              const std::string& name, const std::string& role_slug);

}  // namespace n6::service::auth
