/*
 * Sorts one response's headers in a single pass: non-token names and "cookie" are skipped,
 * Set-Cookie values are parsed into a list, and the rest fill a lower-cased map.
 */
#include "response_cookies.h"

#include "header_rules.h"
#include "set_cookie.h"

namespace n6::host {

AppliedHeaders apply_response_headers(HostState& state, const HeaderList& headers, bool body_decoded) {
  AppliedHeaders applied;
  std::vector<SetCookie> cookies;
  for (const auto& [raw_name, value] : headers) {
    if (!is_http_token(raw_name)) continue;
    const std::string name = to_lower_ascii(raw_name);
    if (name == "cookie") continue;
    if (name == "set-cookie") {
      if (!is_visible_ascii(value)) continue;
      if (auto cookie = parse_set_cookie(value)) cookies.push_back(std::move(*cookie));
      continue;
    }
    // Names are lower-cased first, so "Vary" followed by "vary" keeps only the later value.
    applied.headers[name] = is_visible_ascii(value) ? value : std::string();
  }
  if (body_decoded) {
    applied.headers.erase("content-encoding");
    applied.headers.erase("content-length");
  }
  applied.cookies = state.cookies.apply(cookies, state.http.get());
  return applied;
}

}  // namespace n6::host
