#pragma once
// realtime_connect / realtime_disconnect on the realtime slot of the host state.
#include <string>

#include "../host_state.h"
#include "../result.h"

namespace n6::host {

inline constexpr std::string_view kRealtimeEvent = "n6:realtime";

// Checks in order (blank tenant, stop of the running connection, session, URL), then starts the
// connection task. The result is the new connection's id, which every event it emits carries.
Result<std::string> connect_realtime(HostState& state, const std::string& tenant_id);

// Fires the stop signal if one is stored and forgets the tenant id. Also used by session_clear.
void stop_realtime(HostState& state);

// Stops the running connection only when it is `connection_id`: a page that lets go of an older
// connection never ends its successor.
void stop_realtime_connection(HostState& state, std::string_view connection_id);

}  // namespace n6::host
