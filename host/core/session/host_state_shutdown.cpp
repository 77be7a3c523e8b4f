// The end of the host state: nothing may run on its fields while they are destroyed.
#include "../host_state.h"
#include "../realtime/async_runtime.h"
#include "../realtime/realtime_control.h"
#include "../transport/http_client.h"

namespace n6::host {

HostState::~HostState() {
  if (http) http->stop();  // no more answers arrive from the network
  stop_realtime(*this);    // the live connection ends with its close event
  runtime->shutdown();     // deferred session work and ending connections finish
}

}  // namespace n6::host
