#include "realtime_control.h"

namespace n6::host {

void stop_realtime(HostState& state) {
  std::shared_ptr<StopSignal> stop;
  {
    std::lock_guard lock(state.realtime_mutex);
    stop = std::move(state.realtime.stop);
    state.realtime.stop.reset();
    state.realtime.tenant_id.reset();
  }
  if (stop) stop->fire();
}

}  // namespace n6::host
