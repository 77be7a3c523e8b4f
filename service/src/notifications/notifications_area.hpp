// The notifications area: the user's inbox, marking read, and creating a notification.
#pragma once

#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::notifications {

std::vector<db::MigrationStep> migrations();
void register_routes(Router& router, ServiceContext& context);

// Creates a notification for the tenant's active members holding every required permission
// (notifications:read when none is given) and tells their connections. Returns its id.
std::string notify(ServiceContext& context, const TenantScope& scope, const std::string& type,
                   const std::string& subject_en, const std::string& subject_ar, const Json& payload,
                   const std::vector<std::string>& required_permissions);

}  // namespace n6::service::notifications
