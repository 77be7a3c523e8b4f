/*
 * Gives a handler the request's tenant scope and its body, parsed once as a JSON object.
 * json_object caches the parsed object in body_, and later calls return it without parsing again.
 * It refuses a Content-Type other than JSON, an empty body, malformed or overly nested JSON, and
 * any top-level value that is not an object.
 */
#include "http/request_context.hpp"

#include <stdexcept>

namespace n6::service {

namespace {
constexpr int kMaxJsonDepth = 64;
}

const TenantScope& RequestContext::scope() const {
  if (!tenant) throw std::logic_error("tenant scope asked for on a route without one");
  return *tenant;
}

const Json& RequestContext::json_object() {
  if (body_) return *body_;
  auto content_type = request.header("content-type");
  // A request without any Content-Type header is still parsed as JSON.
  if (content_type) {
    auto lowered = to_lower_ascii(trim(*content_type));
    // This is a prefix test, so "application/json; charset=utf-8" passes.
    if (lowered.rfind("application/json", 0) != 0)
      throw validation_error("Content-Type must be application/json");
  }
  if (trim(request.body).empty()) throw validation_error("Request body must be a JSON object");
  Json parsed;
  try {
    parsed = Json::parse(request.body, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxJsonDepth) throw validation_error("JSON body is nested too deeply");
      return true;
    });
  } catch (const Json::exception&) {
    throw validation_error("Malformed JSON body");
  }
  if (!parsed.is_object()) throw validation_error("Request body must be a JSON object");
  body_ = std::move(parsed);
  return *body_;
}

}  // namespace n6::service
