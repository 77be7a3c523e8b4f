#include "response_cookies.h"

#include "cookie_names.h"
#include "header_rules.h"
#include "set_cookie.h"

namespace n6::host {
namespace {

// Returns true when the cookie was one of the two persisted ones.
bool apply_set_cookie(HostState& state, const SetCookie& cookie) {
  if (cookie.name == kCsrfCookie) {
    if (cookie.deletion) {
      state.persisted.csrf.reset();
      state.readable_cookies.erase(cookie.name);
    } else {
      state.persisted.csrf = cookie.value;
      state.readable_cookies[cookie.name] = cookie.value;
    }
    return true;
  }
  if (cookie.name == kSessionCookie) {
    if (cookie.deletion) {
      state.persisted.session.reset();
    } else {
      state.persisted.session = cookie.value;
    }
    return true;
  }
  if (cookie.deletion) {
    state.readable_cookies.erase(cookie.name);
  } else {
    state.readable_cookies[cookie.name] = cookie.value;
  }
  return false;
}

}  // namespace

AppliedHeaders apply_response_headers(HostState& state, const HeaderList& headers, bool body_decoded) {
  AppliedHeaders applied;
  std::lock_guard persisted_lock(state.persisted_mutex);
  std::lock_guard readable_lock(state.readable_mutex);
  for (const auto& [raw_name, value] : headers) {
    if (!is_http_token(raw_name)) continue;
    const std::string name = to_lower_ascii(raw_name);
    if (name == "cookie") continue;
    if (name == "set-cookie") {
      if (!is_visible_ascii(value)) continue;
      if (const auto cookie = parse_set_cookie(value)) {
        applied.session_cookies_changed |= apply_set_cookie(state, *cookie);
        if (cookie->name == kSessionCookie) applied.session_deleted = cookie->deletion;
      }
      continue;
    }
    applied.headers[name] = is_visible_ascii(value) ? value : std::string();
  }
  if (body_decoded) {
    applied.headers.erase("content-encoding");
    applied.headers.erase("content-length");
  }
  applied.clears_seen = state.session_clears;
  return applied;
}

}  // namespace n6::host
