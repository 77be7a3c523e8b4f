// GET /health, /health/live and /health/ready.
#pragma once

#include <string_view>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"

namespace n6::service::health {

void register_routes(Router& router, ServiceContext& context, const db::Migrations& migrations);

// Whether a request is a liveness probe (GET /api/health or /api/health/live). Its answer needs
// neither the database nor a worker, so the server answers it on the network thread that read
// it: a supervisor asking whether the process serves is not kept waiting behind a backlog of
// other requests. Readiness does read the database and waits its turn like any other request.
bool is_liveness_probe(std::string_view method, std::string_view path);

}  // namespace n6::service::health
