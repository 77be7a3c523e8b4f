#pragma once
// The realtime slot of the host state: the stop signal of the connection that may still be
// stopped, and the tenant of the last realtime_connect.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace n6::host {

// A one-shot signal: the first fire() runs the stop action, later ones do nothing. Any thread.
class StopSignal {
 public:
  explicit StopSignal(std::function<void()> on_fire) : on_fire_(std::move(on_fire)) {}
  void fire() {
    if (!fired_.exchange(true) && on_fire_) on_fire_();
  }
  bool fired() const { return fired_.load(); }

 private:
  std::atomic<bool> fired_{false};
  std::function<void()> on_fire_;
};

struct RealtimeSlot {
  std::shared_ptr<StopSignal> stop;
  std::optional<std::string> tenant_id;
  // The id of the connection `stop` ends.
  std::optional<std::string> connection_id;
};

}  // namespace n6::host
