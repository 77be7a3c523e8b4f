/*
 * Checks the api_request argument field by field and returns a record only after every check has
 * passed. Each refusal names the first field found at fault.
 */
#include "api_request_record.h"

namespace n6::host {
namespace {

using Json = nlohmann::json;

// Shared start of every refusal text, matching the command table's wording.
const std::string kPrefix = "invalid args for command `api_request`: ";

Failure missing(std::string_view field) {
  return Failure{kPrefix + "missing field `" + std::string(field) + "`"};
}
Failure wrong_type(std::string_view field, std::string_view expected) {
  return Failure{kPrefix + "invalid type for `" + std::string(field) + "`: expected " +
                 std::string(expected)};
}

Result<std::string> required_text(const Json& record, const char* field) {
  if (!record.contains(field)) return missing(field);
  if (!record.at(field).is_string()) return wrong_type(field, "a string");
  return record.at(field).get<std::string>();
}

Result<std::optional<std::string>> optional_text(const Json& record, const char* field) {
  // A null value is treated the same as a left-out field.
  if (!record.contains(field) || record.at(field).is_null()) return std::optional<std::string>();
  if (!record.at(field).is_string()) return wrong_type(field, "a string or null");
  return std::optional<std::string>(record.at(field).get<std::string>());
}

}  // namespace

Result<ApiRequestRecord> decode_api_request_record(const Json& request) {
  // Anything but an object, an array or null included, is refused before any field is read.
  if (!request.is_object()) return wrong_type("request", "an object");
  ApiRequestRecord record;
  auto method = required_text(request, "method");
  if (!method) return Failure{method.error()};
  auto url = required_text(request, "url");
  if (!url) return Failure{url.error()};
  if (!request.contains("headers")) return missing("headers");
  const Json& headers = request.at("headers");
  if (!headers.is_object()) return wrong_type("headers", "a map of strings");
  // One non-string value rejects the whole headers object; names are taken as given, and their
  // characters are checked later during request preparation.
  for (const auto& [name, value] : headers.items()) {
    if (!value.is_string()) return wrong_type("headers", "a map of strings");
    record.headers.emplace_back(name, value.get<std::string>());
  }
  auto body_text = optional_text(request, "bodyText");
  if (!body_text) return Failure{body_text.error()};
  auto body_base64 = optional_text(request, "bodyBase64");
  if (!body_base64) return Failure{body_base64.error()};
  // Unlike the body fields, bodyIsBase64 has no default, so a record without it is refused.
  if (!request.contains("bodyIsBase64")) return missing("bodyIsBase64");
  if (!request.at("bodyIsBase64").is_boolean()) return wrong_type("bodyIsBase64", "a boolean");
  record.method = std::move(method).value();
  record.url = std::move(url).value();
  record.body_text = std::move(body_text).value();
  record.body_base64 = std::move(body_base64).value();
  record.body_is_base64 = request.at("bodyIsBase64").get<bool>();
  return record;
}

}  // namespace n6::host
