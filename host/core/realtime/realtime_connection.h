#pragma once
// One realtime connection: a WebSocket (TLS for wss, certificate and host name verified) opened
// with the session cookie, relaying what happens on it as events. It runs as one task on the
// host runtime and ends with exactly one final event ("close" or "error").
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "../transport/connection_settings.h"
#include "realtime_url.h"

namespace boost::asio {
class thread_pool;
}

namespace n6::host {

// Receives the events of one connection: {"type": "open" | "message" | "close" | "error", ...}.
using RealtimeEvents = std::function<void(nlohmann::json event)>;

class RealtimeConnection {
 public:
  virtual ~RealtimeConnection() = default;
  virtual void start() = 0;
  // From any thread, any number of times: the connection ends with "close" 1000
  // "client_disconnect" unless it has already ended.
  virtual void stop() = 0;
};

std::shared_ptr<RealtimeConnection> make_realtime_connection(boost::asio::thread_pool& pool,
                                                             RealtimeTarget target, std::string session_value,
                                                             const ConnectionSettings& settings,
                                                             RealtimeEvents events);

}  // namespace n6::host
