#pragma once
// The realtime connection's class, shared by its translation units: realtime_connection.cpp (the
// task, its events and its end), realtime_plain.cpp and realtime_tls.cpp (each the WebSocket over one
// kind of stream). Boost.Beast is slow to compile: each stream kind is instantiated in its own unit,
// so the two build side by side and neither unit carries the other's templates.
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <functional>
#include <memory>
#include <string>

#include "realtime_connection.h"

namespace n6::host::realtime_detail {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using Strand = net::strand<net::thread_pool::executor_type>;

inline constexpr int kNormalClosure = 1000;
inline constexpr int kAbnormalClosure = 1006;

class Connection final : public RealtimeConnection, public std::enable_shared_from_this<Connection> {
 public:
  Connection(net::thread_pool& pool, RealtimeTarget target, std::string session_value,
             ConnectionSettings settings, RealtimeEvents events);

  void start() override;
  void stop() override;

 private:
  static net::awaitable<void> run(std::shared_ptr<Connection> self);
  // On the strand: ends whatever the task is waiting for.
  void interrupt();

  void emit(Json event);
  void emit_close(int code, std::string reason);
  void emit_error(std::string message);
  // After a failed step: a stop that was asked for explains the failure.
  void fail(const boost::system::error_code& error);

  net::awaitable<void> run_plain();   // realtime_plain.cpp
  net::awaitable<void> run_secure();  // realtime_tls.cpp

  // realtime_stream.h, instantiated once per stream kind.
  template <typename Socket>
  net::awaitable<void> talk(Socket& socket);
  template <typename Socket>
  net::awaitable<bool> open(Socket& socket);
  template <typename Socket>
  void report_end(Socket& socket, const boost::system::error_code& error);
  template <typename Socket>
  net::awaitable<void> receive(Socket& socket);

  Strand strand_;
  tcp::resolver resolver_;
  const RealtimeTarget target_;
  const std::string cookie_;
  const ConnectionSettings settings_;
  const RealtimeEvents events_;
  std::atomic<bool> stop_requested_{false};
  // On the strand only.
  bool finished_ = false;
  std::function<void()> close_transport_;
};

}  // namespace n6::host::realtime_detail
