// GET /health, /health/live and /health/ready.
#pragma once

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"

namespace n6::service::health {

void register_routes(Router& router, ServiceContext& context, const db::Migrations& migrations);

}  // namespace n6::service::health
