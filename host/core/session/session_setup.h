#pragma once
// Start-up steps of the session: load the protected session file, fill the session jar, build
// the HTTP client and the readable cookie map.
#include "../host_state.h"

namespace n6::host {

// Runs setup steps 3 to 6. Throws std::runtime_error("http client") when the client cannot be built.
void load_persisted_session(HostState& state);

}  // namespace n6::host
