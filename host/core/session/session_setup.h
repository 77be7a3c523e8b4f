#pragma once
// Start-up steps of the session: load the protected session file, fill the session jar, build
// the HTTP client and the readable cookie map.
#include "../host_state.h"

namespace n6::host {

// Prepares the secure folder and removes stale temporaries of the session file, loads and opens
// the session file, builds the HTTP client (redirects only within the API origin) and puts the
// persisted cookies in place (jar entries and readable CSRF cookie). Throws
// std::runtime_error("http client") when the client cannot be built.
void load_persisted_session(HostState& state);

}  // namespace n6::host
