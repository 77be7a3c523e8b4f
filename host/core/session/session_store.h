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
  std::uint64_t epoch = 0;
};

// Reads and opens the session file. A file that does not open (another user, another machine,
// damaged) is deleted; one that could not be tried (no key or machine id at hand for now) and one
// whose content is no record are left for the next save to overwrite.
PersistedCookies load_session_file(const std::filesystem::path& data_dir, const Platform& platform);

// Writes both persisted values to the session file, or deletes the file when both are null.
// `clears_seen` is the clears count as it was when the values changed: when a clear has
// happened since, nothing is written. Errors are the OS message or "DPAPI_PROTECT_FAILED".
Result<Unit> save_session(HostState& state, std::uint64_t clears_seen);

SessionStatus session_status(HostState& state);

// session_clear: forgets both values and the readable cookies, drops the session cookies from the
// jar and stops the realtime connection in one step, then deletes the session file.
void clear_session(HostState& state);

// The same, but only while the session epoch is still `epoch` (and, with `require_session`, a
// session is present): a refusal of a request sent under an older session must not end a newer
// one. True when it cleared.
bool clear_session_if_epoch(HostState& state, std::uint64_t epoch, bool require_session);

}  // namespace n6::host
