/*
 * Registers the three health routes and answers them. Liveness always reports ok. Readiness
 * answers 503 while the service drains, when the applied-migration count cannot be read, or when
 * fewer migrations are applied than are known. Every handler lambda captures one shared Area that
 * holds the service context and the migration list, so the Area lives as long as the router keeps
 * those lambdas.
 */
#include <memory>

#include "health/health_area.hpp"
#include "http/request_context.hpp"

namespace n6::service::health {

namespace {

struct Area {
  ServiceContext& service;
  const db::Migrations& migrations;
};

Reply live(Area&, RequestContext&) {
  return ok({{"status", "ok"}});
}

Reply ready(Area& area, RequestContext&) {
  if (area.service.draining()) throw ApiError(503, "INTERNAL_ERROR", "The service is shutting down");
  int applied = 0;
  try {
    applied = area.migrations.applied_count(area.service.db());
  } catch (const std::exception&) {
    throw ApiError(503, "DATABASE_ERROR", "The database is not ready");
  }
  // With 12 known migrations and 11 applied, readiness answers 503; at 12 it reports schemaVersion
  // 12.
  if (applied < area.migrations.known_count())
    throw ApiError(503, "DATABASE_ERROR", "The database is not ready");
  return ok({{"status", "ready"}, {"schemaVersion", applied}});
}

}  // namespace

bool is_liveness_probe(std::string_view method, std::string_view path) {
  // The paths keep their /api prefix because this is checked before the pipeline strips it;
  // /api/health/ready is not matched here.
  return method == "GET" && (path == "/api/health/live" || path == "/api/health");
}

void register_routes(Router& router, ServiceContext& context, const db::Migrations& migrations) {
  auto area = std::make_shared<Area>(Area{context, migrations});
  router.add("GET", "/health", Access::Public, "", [area](RequestContext& ctx) { return live(*area, ctx); });
  router.add("GET", "/health/live", Access::Public, "",
             [area](RequestContext& ctx) { return live(*area, ctx); });
  router.add("GET", "/health/ready", Access::Public, "",
             [area](RequestContext& ctx) { return ready(*area, ctx); });
}

}  // namespace n6::service::health
