// What the listener and its sessions share: the application, the options, the connection caps,
// the live sessions that a shutdown stops, and the worker pool for the application's work.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/connection_limits.hpp"
#include "server/server.hpp"

namespace n6::service::server {

// Something the shutdown can stop: HTTP and WebSocket sessions.
class Stoppable {
 public:
  virtual ~Stoppable() = default;
  virtual void stop() = 0;
};

// The sessions that are open, so that a shutdown can stop each and wait until none is left.
class LiveSessions {
 public:
  std::uint64_t enroll(const std::shared_ptr<Stoppable>& session) {
    std::lock_guard lock(mutex_);
    auto id = next_id_++;
    live_.emplace(id, session);
    return id;
  }
  void leave(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    live_.erase(id);
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return live_.size();
  }
  std::vector<std::shared_ptr<Stoppable>> snapshot() {
    std::vector<std::shared_ptr<Stoppable>> out;
    std::lock_guard lock(mutex_);
    for (auto& [id, weak] : live_)
      if (auto s = weak.lock()) out.push_back(std::move(s));
    return out;
  }

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<Stoppable>> live_;
};

struct ServerState {
  ServerState(App& a, ServerOptions o)
      : app(a),
        options(std::move(o)),
        limits(std::min(options.max_connections, descriptor_room()), options.max_connections_per_address) {}
  App& app;
  ServerOptions options;
  ConnectionLimits limits;
  std::atomic<bool> draining{false};
  LiveSessions live;
  std::atomic<std::size_t> refusing{0};
  boost::asio::any_io_executor workers;  // the server's worker pool, for the application's work
  std::atomic<std::size_t> waiting{0};   // requests posted to the workers and not taken up yet
};

}  // namespace n6::service::server
