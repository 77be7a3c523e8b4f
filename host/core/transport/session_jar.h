#pragma once
// Placing the two session cookies into the session jar and dropping them from it. The jar speaks
// libcurl's Netscape cookie-file lines; these lines say what the cookie texts
//   <name>=<value><domain attribute>; Path=/<secure attribute>[; HttpOnly]
// say for the API base: a domain cookie for a named host, a host-only cookie for a loopback host.
#include <optional>
#include <string>
#include <string_view>

#include "../api_base.h"
#include "http_client.h"

namespace n6::host {

// nullopt when the name or value cannot be a cookie (control characters, ";" in the value...).
std::optional<std::string> jar_cookie_line(const ApiBase& base, std::string_view name, std::string_view value,
                                           bool http_only);

// Drops every jar entry of that name, whatever domain form or path the service gave it, so that no
// later request carries it.
void remove_jar_cookies(HttpClient& http, std::string_view name);

}  // namespace n6::host
