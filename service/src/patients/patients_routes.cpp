// GET /tenant/dental/patients (search and paging), GET, PATCH and DELETE
// /tenant/dental/patients/{partyId}, POST /tenant/dental/patients. Reads need `party:read`,
// changes `party:manage`; every answer goes through the caller's patient scope.
#include <charconv>

#include "http/params.hpp"
#include "http/path_id.hpp"
#include "http/request_context.hpp"
#include "patients/patient_request.hpp"
#include "patients/patient_writes.hpp"
#include "patients/patients_area.hpp"
#include "patients/patients_repository.hpp"
#include "sync/patient_scope.hpp"
#include "sync/replica_repository.hpp"

namespace n6::service::patients {

namespace {

// Permissions the router checks before a handler runs: reads need the first; creating, changing
// and deleting need the second.
constexpr const char* kRead = "party:read";
constexpr const char* kManage = "party:manage";
// The search limit is in characters as counted by utf8_length, not in bytes.
constexpr std::size_t kMaxQuery = 200;
constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 100;

// Reads an optional whole-number query parameter within [low, high]. If the parameter is absent,
// it returns `fallback`. Any other unreadable or out-of-range text throws a validation error
// naming the parameter.
std::int64_t integer_param(const HttpRequest& request, const std::string& name, std::int64_t low,
                           std::int64_t high, std::int64_t fallback) {
  auto text = request.query_param(name);
  if (!text) return fallback;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // A `high` of INT64_MAX marks an open upper bound, so the message gives only the lower one (used
  // for offset, whose low is 0).
  const std::string range = high == INT64_MAX ? name + " must be a whole number of 0 or more"
                                              : name + " must be a whole number from " + std::to_string(low) +
                                                    " to " + std::to_string(high);
  // Rejects empty text, text from_chars cannot read (such as a leading "+" or space), trailing
  // characters and out-of-range values. With low 1 and high 100, "0", "101", "5x" and "" all fail,
  // while "100" passes.
  if (text->empty() || ec != std::errc() || ptr != text->data() + text->size() || value < low || value > high)
    throw validation_error(range, {{name, "invalid_value", range}});
  return value;
}

std::string party_id(const RequestContext& ctx) {
  return http::path_uuid(ctx, "partyId", "Patient not found");
}

Reply list(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const std::string q = params::search_text(ctx.request);
  if (utf8_length(q) > kMaxQuery)
    throw validation_error("Search text must be at most 200 characters",
                           {{"q", "too_big", "Search text must be at most 200 characters"}});
  db::Page page;
  // Offset has no upper bound. An offset at or past the total returns an empty page that still
  // carries the total.
  page.offset = integer_param(ctx.request, "offset", 0, INT64_MAX, 0);
  page.limit = integer_param(ctx.request, "limit", 1, kMaxLimit, kDefaultLimit);
  sync::ReplicaRepository replica(service.db());
  std::optional<std::string> only_creator;
  // Under the "own" patient scope, the list keeps only the patients the caller created.
  if (replica.patient_scope(scope) == "own") only_creator = scope.user_id();
  auto found = Repository(service.db()).list(scope, q, page, only_creator);
  return ok(params::list_body("patients", found, page));
}

Reply get(ServiceContext& service, RequestContext& ctx) {
  auto patient = visible_patient(service, ctx.scope(), party_id(ctx));
  // A missing patient and one that visible_patient does not return both get the same 404.
  if (!patient) throw ApiError(404, "NOT_FOUND", "Patient not found");
  return ok({{"patient", patient_detail(*patient)}});
}

Reply create(ServiceContext& service, RequestContext& ctx) {
  auto request = read_create_request(ctx.json_object());
  return created({{"patient", patient_detail(create_patient(service, ctx.scope(), request).patient)}});
}

Reply update(ServiceContext& service, RequestContext& ctx) {
  // The path id is read before the body, so an id that path_uuid rejects is reported ahead of any
  // body error.
  const std::string id = party_id(ctx);
  auto changes = read_update_request(ctx.json_object());
  return ok({{"patient", patient_detail(update_patient(service, ctx.scope(), id, changes))}});
}

Reply remove(ServiceContext& service, RequestContext& ctx) {
  delete_patient(service, ctx.scope(), party_id(ctx));
  return no_content();
}

}  // namespace

void register_routes(Router& router, ServiceContext& context) {
  // GET and POST share the collection pattern, so Router::match lists both as allowed methods when
  // another method targets it. HEAD requests are served by these GET routes.
  router.add("GET", "/tenant/dental/patients", Access::Tenant, kRead, with(context, list));
  router.add("POST", "/tenant/dental/patients", Access::Tenant, kManage, with(context, create));
  router.add("GET", "/tenant/dental/patients/{partyId}", Access::Tenant, kRead, with(context, get));
  router.add("PATCH", "/tenant/dental/patients/{partyId}", Access::Tenant, kManage, with(context, update));
  router.add("DELETE", "/tenant/dental/patients/{partyId}", Access::Tenant, kManage, with(context, remove));
  register_timeline_routes(router, context);
}

}  // namespace n6::service::patients
