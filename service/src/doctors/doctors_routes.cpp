// The doctors' calls: the list (search, status, paging), detail, create, update and delete; the
// specialty catalog; a doctor's services; its financial summary with work history; its
// payments, recorded and reversed. Reads need `party:read`, doctor and service changes
// `party:manage`, payments `expense:finalize`, and every amount `expense:read`.
#include <charconv>

#include "doctors/doctor_finance.hpp"
#include "doctors/doctor_request.hpp"
#include "doctors/doctor_specialties.hpp"
#include "doctors/doctor_writes.hpp"
#include "doctors/doctors_area.hpp"
#include "doctors/doctors_repository.hpp"
#include "http/params.hpp"
#include "http/path_id.hpp"
#include "http/request_context.hpp"

namespace n6::service::doctors {

namespace {

// Each route is gated by one of these permissions at registration. Some handlers add a second
// check of their own.
constexpr const char* kRead = "party:read";
constexpr const char* kManage = "party:manage";
constexpr const char* kAmounts = "expense:read";
constexpr const char* kPay = "expense:finalize";
// The limit counts UTF-8 characters, as measured by utf8_length, not bytes.
constexpr std::size_t kMaxQuery = 200;
constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 100;

// A missing parameter yields the fallback. An empty value, a non-number, trailing characters (such
// as "20x", where from_chars stops at 'x') or a value outside [low, high] raises a validation
// error naming the parameter.
std::int64_t integer_param(const HttpRequest& request, const std::string& name, std::int64_t low,
                           std::int64_t high, std::int64_t fallback) {
  auto text = request.query_param(name);
  if (!text) return fallback;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // high == INT64_MAX means there is no upper bound, so the message only asks for a number of 0 or
  // more.
  const std::string range = high == INT64_MAX ? name + " must be a whole number of 0 or more"
                                              : name + " must be a whole number from " + std::to_string(low) +
                                                    " to " + std::to_string(high);
  if (text->empty() || ec != std::errc() || ptr != text->data() + text->size() || value < low || value > high)
    throw validation_error(range, {{name, "invalid_value", range}});
  return value;
}

// Used inside handlers when a second permission is needed beyond the route's own.
void require(const RequestContext& ctx, const char* permission) {
  if (!ctx.has_permission(permission))
    throw ApiError(403, "PERMISSION_DENIED", std::string("Missing permission ") + permission);
}

std::string party_id(const RequestContext& ctx) {
  return http::path_uuid(ctx, "partyId", "Doctor not found");
}

// Amounts are added only when the caller holds expense:read. Otherwise the detail carries a null
// summary and an empty history, so party:read alone reveals no money.
Json detail(ServiceContext& service, RequestContext& ctx, const DoctorRecord& doctor) {
  Repository repo(service.db());
  Json summary = nullptr;
  Json history = Json::array();
  if (ctx.has_permission(kAmounts)) {
    auto finance = doctor_finance(service.db(), ctx.scope(), doctor.entity_id);
    summary = std::move(finance.summary);
    history = std::move(finance.work_history);
  }
  return doctor_detail(doctor, specialty_names(repo, ctx.scope()),
                       repo.services_of(ctx.scope(), doctor.entity_id), std::move(summary),
                       std::move(history));
}

Reply list(ServiceContext& service, RequestContext& ctx) {
  const std::string q = params::search_text(ctx.request);
  if (utf8_length(q) > kMaxQuery)
    throw validation_error("Search text must be at most 200 characters",
                           {{"q", "too_big", "Search text must be at most 200 characters"}});
  std::optional<std::string> status = ctx.request.query_param("status");
  // An empty status parameter counts as absent rather than as an invalid value.
  if (status && status->empty()) status.reset();
  if (status && *status != "active" && *status != "inactive")
    throw validation_error("status must be active or inactive",
                           {{"status", "invalid_enum", "status must be active or inactive"}});
  // Offset defaults to 0 with no upper bound. Limit defaults to 50 and must be between 1 and 100.
  db::Page page;
  page.offset = integer_param(ctx.request, "offset", 0, INT64_MAX, 0);
  page.limit = integer_param(ctx.request, "limit", 1, kMaxLimit, kDefaultLimit);
  Repository repo(service.db());
  auto found = repo.list(ctx.scope(), q, status, page, specialty_names(repo, ctx.scope()));
  return ok(params::list_body("doctors", found, page));
}

Reply get(ServiceContext& service, RequestContext& ctx) {
  return ok({{"doctor", detail(service, ctx, live_doctor(service, ctx.scope(), party_id(ctx)))}});
}

Reply create(ServiceContext& service, RequestContext& ctx) {
  auto request = read_doctor_create(ctx.json_object());
  auto made = create_doctor(service, ctx.scope(), request);
  // The doctor is re-read as live after the create, so the answer is the full detail whether the
  // row is new or an earlier identical create.
  return created({{"doctor", detail(service, ctx, live_doctor(service, ctx.scope(), made.row.entity_id))}});
}

Reply update(ServiceContext& service, RequestContext& ctx) {
  const std::string id = party_id(ctx);
  // The path id is read before the body is parsed.
  auto changes = read_doctor_update(ctx.json_object());
  return ok({{"doctor", detail(service, ctx, update_doctor(service, ctx.scope(), id, changes))}});
}

Reply remove(ServiceContext& service, RequestContext& ctx) {
  // Replies 204 with no body when the delete succeeds.
  delete_doctor(service, ctx.scope(), party_id(ctx));
  return no_content();
}

Reply catalog(ServiceContext& service, RequestContext& ctx) {
  Repository repo(service.db());
  return ok(specialty_catalog(repo, ctx.scope()));
}

Reply add_specialty(ServiceContext& service, RequestContext& ctx) {
  return created(
      {{"specialty", create_specialty(service, ctx.scope(), read_specialty_request(ctx.json_object()))}});
}

// The doctor id from the path is passed separately from the body, and add_service uses it as the
// owner.
Reply new_service(ServiceContext& service, RequestContext& ctx) {
  const std::string id = party_id(ctx);
  auto request = read_service_create(ctx.json_object());
  return created({{"service", service_answer(add_service(service, ctx.scope(), id, request))}});
}

std::string service_id(const RequestContext& ctx) {
  return http::path_uuid(ctx, "serviceId", "Service not found");
}

Reply edit_service(ServiceContext& service, RequestContext& ctx) {
  const std::string id = party_id(ctx);
  // Both path ids are read before the body, and the service is looked up only under this doctor.
  const std::string sid = service_id(ctx);
  auto changes = read_service_update(ctx.json_object());
  return ok({{"service", service_answer(change_service(service, ctx.scope(), id, sid, changes))}});
}

Reply disable_service(ServiceContext& service, RequestContext& ctx) {
  // DELETE does not remove the row. It sets active to false through change_service, so the service
  // still appears in services_of.
  change_service(service, ctx.scope(), party_id(ctx), service_id(ctx), {{"active", false}});
  return no_content();
}

// The route requires expense:read, and this handler also requires party:read. An unknown or
// deleted doctor ends in live_doctor's 404.
Reply finances(ServiceContext& service, RequestContext& ctx) {
  require(ctx, kRead);
  const auto doctor = live_doctor(service, ctx.scope(), party_id(ctx));
  auto finance = doctor_finance(service.db(), ctx.scope(), doctor.entity_id);
  return ok(
      {{"financialSummary", std::move(finance.summary)}, {"workHistory", std::move(finance.work_history)}});
}

// Reversed payments are included, in payments_of's newest-first order, so the same two permissions
// apply here as for finances.
Reply payments(ServiceContext& service, RequestContext& ctx) {
  require(ctx, kRead);
  const auto doctor = live_doctor(service, ctx.scope(), party_id(ctx));
  Json out = Json::array();
  for (const auto& payment : Repository(service.db()).payments_of(ctx.scope(), doctor.entity_id))
    out.push_back(payment_answer(payment));
  return ok({{"payments", std::move(out)}});
}

Reply pay(ServiceContext& service, RequestContext& ctx) {
  const std::string id = party_id(ctx);
  const Json& body = ctx.json_object();
  // service.now() is passed so that read_payment_create has the current time when the body omits
  // paidAt.
  auto fields = read_payment_create(body, service.now());
  // Whether the caller named paidAt is not visible in the stored fields. It is passed to the
  // fingerprint so that a create relying on the default and one with an explicit paidAt do not
  // count as the same request.
  const std::string extra = body.contains("paidAt") ? "paidAt" : "";
  return created({{"payment", payment_answer(record_payment(service, ctx.scope(), id, fields, extra))}});
}

Reply reverse(ServiceContext& service, RequestContext& ctx) {
  const std::string id = party_id(ctx);
  const std::string payment = http::path_uuid(ctx, "paymentId", "Payment not found");
  auto changes = read_payment_reverse(ctx.json_object());
  // The payment is found only under the doctor in the path.
  return ok({{"payment", payment_answer(reverse_payment(service, ctx.scope(), id, payment, changes))}});
}

}  // namespace

// Every route here is tenant-scoped and passes a single permission to the router. The handlers
// bound through `with` receive the shared ServiceContext.
void register_routes(Router& router, ServiceContext& context) {
  const std::string doctor = "/tenant/dental/doctors/{partyId}";
  router.add("GET", "/tenant/dental/doctors", Access::Tenant, kRead, with(context, list));
  router.add("POST", "/tenant/dental/doctors", Access::Tenant, kManage, with(context, create));
  router.add("GET", doctor, Access::Tenant, kRead, with(context, get));
  router.add("PATCH", doctor, Access::Tenant, kManage, with(context, update));
  router.add("DELETE", doctor, Access::Tenant, kManage, with(context, remove));
  router.add("GET", "/tenant/dental/specialty-catalog", Access::Tenant, kRead, with(context, catalog));
  router.add("POST", "/tenant/dental/specialty-catalog", Access::Tenant, kManage,
             with(context, add_specialty));
  router.add("POST", doctor + "/services", Access::Tenant, kManage, with(context, new_service));
  router.add("PATCH", doctor + "/services/{serviceId}", Access::Tenant, kManage, with(context, edit_service));
  router.add("DELETE", doctor + "/services/{serviceId}", Access::Tenant, kManage,
             with(context, disable_service));
  // These two routes are gated on expense:read, and their handlers also require party:read.
  router.add("GET", doctor + "/financial-summary", Access::Tenant, kAmounts, with(context, finances));
  router.add("GET", doctor + "/payments", Access::Tenant, kAmounts, with(context, payments));
  router.add("POST", doctor + "/payments", Access::Tenant, kPay, with(context, pay));
  router.add("POST", doctor + "/payments/{paymentId}/reverse", Access::Tenant, kPay, with(context, reverse));
}

}  // namespace n6::service::doctors
