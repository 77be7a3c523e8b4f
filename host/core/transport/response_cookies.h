#pragma once
// Applying a response's headers to the host state: Set-Cookie headers update the persisted
// session values and the readable cookie map; all other headers form the response record's
// `headers` (lower-case names, last value wins).
#include <nlohmann/json.hpp>

#include <cstdint>

#include "../host_state.h"
#include "http_client.h"

namespace n6::host {

struct AppliedHeaders {
  nlohmann::json headers = nlohmann::json::object();
  AppliedCookies cookies;  // what the Set-Cookie headers changed
};

// The cookies are applied in one step of the session cookies (session/session_cookies.h). Headers
// whose name is no token are dropped; values that are not visible ASCII read as "" (a Set-Cookie
// header like that is ignored). When the body's content coding was removed, `content-encoding`
// and `content-length` are left out: they describe bytes the client does not receive.
AppliedHeaders apply_response_headers(HostState& state, const HeaderList& headers, bool body_decoded);

}  // namespace n6::host
