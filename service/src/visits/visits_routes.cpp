// GET /tenant/dental/visits?patientPartyId&doctorPartyId&status&dateFrom&dateTo&limit → {items,
// timeZone}; needs `sale:read`. The query is checked in full; `items` stays empty until visits
// are stored in a table of their own.
#include <charconv>
#include <regex>

#include "common/security.hpp"
#include "configuration/configuration_area.hpp"
#include "http/request_context.hpp"
#include "visits/visits_area.hpp"

namespace n6::service::visits {

namespace {

constexpr const char* kRead = "sale:read";
// Upper bound for limit, the same 200 that its error message names.
constexpr std::int64_t kMaxLimit = 200;

// Collects every bad parameter before it throws, so one reply lists them all, headed by the first
// error's message; a parameter that is absent or empty is not checked.
void check_query(const HttpRequest& request) {
  std::vector<FieldError> errors;
  for (const char* name : {"patientPartyId", "doctorPartyId"}) {
    auto id = request.query_param(name);
    if (id && !id->empty() && !security::is_uuid(*id))
      errors.push_back({name, "invalid_string", std::string(name) + " must be a UUID"});
  }
  if (auto status = request.query_param("status");
      status && !status->empty() && *status != "in_progress" && *status != "completed" && *status != "voided")
    errors.push_back({"status", "invalid_enum", "status must be in_progress, completed or voided"});
  // regex_match must match the whole text, so "2024-01-01x" fails; only the digit pattern is
  // checked.
  static const std::regex kDate(R"(\d{4}-\d{2}-\d{2})");
  for (const char* name : {"dateFrom", "dateTo"}) {
    auto date = request.query_param(name);
    if (date && !date->empty() && !std::regex_match(*date, kDate))
      errors.push_back({name, "invalid_string", std::string(name) + " must be a date (YYYY-MM-DD)"});
  }
  if (auto text = request.query_param("limit"); text && !text->empty()) {
    std::int64_t limit = 0;
    // from_chars stops at the first character it can't use, so the ptr check refuses "12abc". A
    // leading "+" or space is refused, and an overflowing value sets ec; "0" and "201" parse but
    // fail the range check.
    auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), limit);
    if (ec != std::errc() || ptr != text->data() + text->size() || limit < 1 || limit > kMaxLimit)
      errors.push_back({"limit", "invalid_value", "limit must be a whole number from 1 to 200"});
  }
  if (!errors.empty()) throw validation_error(errors.front().message, errors);
}

Reply list(ServiceContext& service, RequestContext& ctx) {
  // The query is checked first, so a bad query is a 400 even though items is empty; timeZone is
  // the clinic's zone for the caller's tenant.
  check_query(ctx.request);
  return ok({{"items", Json::array()}, {"timeZone", configuration::clinic_time_zone(service, ctx.scope())}});
}

}  // namespace

void register_routes(Router& router, ServiceContext& context) {
  router.add("GET", "/tenant/dental/visits", Access::Tenant, kRead, with(context, list));
}

}  // namespace n6::service::visits
