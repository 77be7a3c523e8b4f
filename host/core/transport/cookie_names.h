#pragma once
// The clinic service's two session cookies.
#include <string_view>

namespace n6::host {

inline constexpr std::string_view kSessionCookie = "orvane_session";  // HttpOnly, never readable
inline constexpr std::string_view kCsrfCookie = "orvane_csrf";        // readable, echoed as X-CSRF-Token

}  // namespace n6::host
