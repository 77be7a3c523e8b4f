#pragma once
// The persisted session cookies of the host state and the protected session file behind them:
// loading at start-up, saving after a change, the session status and clearing.
#include <cstdint>
#include <string>

#include "../host_state.h"
#include "../result.h"

namespace n6::host {

struct SessionStatus {
  bool has_session = false;
  bool has_csrf = false;
  ReadableCookies readable_cookies;
};

// Reads and opens the session file. A file that cannot be opened (another user, another machine,
// damaged) is deleted; one whose content is no record is left for the next save to overwrite.
PersistedCookies load_session_file(const std::filesystem::path& data_dir, const Platform& platform);

// Writes both persisted values to the session file, or deletes the file when both are null.
// `clears_seen` is state.session_clears as it was when the values changed: when a clear has
// happened since, nothing is written. Errors are the OS message or "DPAPI_PROTECT_FAILED".
Result<Unit> save_session(HostState& state, std::uint64_t clears_seen);

SessionStatus session_status(HostState& state);

// session_clear: stops the realtime connection, forgets both values and the readable cookies,
// drops the session cookies from the jar and deletes the session file.
void clear_session(HostState& state);

// The same, but only while the persisted session value is still `session_value` (or, when
// `deleted_by_response`, while the response that rejected it has left no session): an answer to a
// request sent under an older session must not end a newer one. True when it cleared.
bool clear_session_if_current(HostState& state, const std::string& session_value,
                              bool deleted_by_response = false);

}  // namespace n6::host
