// The session and CSRF cookies: reading them from a request, setting and deleting them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/http_types.hpp"

namespace n6::service::cookies {

inline constexpr const char* kSession = "orvane_session";
inline constexpr const char* kCsrf = "orvane_csrf";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Value of cookie `name` in the request's Cookie headers.
std::optional<std::string> read(const HttpRequest& request, const std::string& name);
// Set-Cookie headers for a new session (HttpOnly session cookie, readable CSRF cookie).
HeaderList session(const std::string& token, const std::string& csrf, std::int64_t max_age_seconds,
                   bool secure);
// Set-Cookie headers that delete both.
HeaderList cleared(bool secure);

}  // namespace n6::service::cookies
