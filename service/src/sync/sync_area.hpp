// The sync area: device registration, policy leases, the dental (v2) and commercial pushes of
// offline operations, and offline telemetry. Pushed operations are applied once per idempotency
// key, per field by hybrid clock, and every applied change goes to the tenant's change log,
// which the dental replica's bootstrap, pull and status read.
#pragma once

#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"

namespace n6::service::sync {

std::vector<db::MigrationStep> migrations();
void register_routes(Router& router, ServiceContext& context);
// The dental replica's bootstrap, pull and status (replica_routes.cpp).
void register_replica_routes(Router& router, ServiceContext& context);

}  // namespace n6::service::sync
