// Shared small types of the reference clinic service: the API error that every
// handler throws, time helpers and the JSON alias.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace n6::service {

using Json = nlohmann::json;

struct FieldError {
  std::string field;
  std::string code;
  std::string message;
};

// The one failure type of a request: it becomes the contract's error envelope
// (code, message, correlationId, requestId, details, fieldErrors).
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, std::string message, Json details = Json::object(),
           std::vector<FieldError> field_errors = {})
      : std::runtime_error(message),
        status_(status),
        code_(std::move(code)),
        details_(std::move(details)),
        field_errors_(std::move(field_errors)) {}

  int status() const { return status_; }
  const std::string& code() const { return code_; }
  const Json& details() const { return details_; }
  const std::vector<FieldError>& field_errors() const { return field_errors_; }
  // Extra response headers (Retry-After for 429).
  std::vector<std::pair<std::string, std::string>> headers;

 private:
  int status_;
  std::string code_;
  Json details_;
  std::vector<FieldError> field_errors_;
};

inline ApiError validation_error(std::string message, std::vector<FieldError> fields = {}) {
  return ApiError(400, "VALIDATION_ERROR", std::move(message), Json::object(), std::move(fields));
}
inline ApiError not_found(std::string message = "Not found") {
  return ApiError(404, "NOT_FOUND", std::move(message));
}
inline ApiError unauthorized(std::string message = "Authentication required") {
  return ApiError(401, "UNAUTHORIZED", std::move(message));
}
inline ApiError forbidden(std::string message) {
  return ApiError(403, "FORBIDDEN", std::move(message));
}

// Milliseconds since the Unix epoch.
using TimeMs = std::int64_t;

// ISO 8601 UTC text with milliseconds, e.g. 2024-05-01T10:20:30.123Z.
std::string iso_time(TimeMs ms);
// An ISO 8601 instant with a zone ("Z" or ±HH:MM) and optional fraction of a second
// (e.g. 2024-05-01T13:20:30.1+03:00), in milliseconds; nothing for any other text.
std::optional<TimeMs> parse_iso_time(std::string_view text);

// Number of Unicode code points of a UTF-8 text (invalid bytes count as one each).
std::size_t utf8_length(const std::string& text);

std::string to_lower_ascii(std::string text);
std::string trim(const std::string& text);

}  // namespace n6::service
