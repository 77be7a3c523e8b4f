// The realtime connection's task: its start, its stop, its events and how it ends. The WebSocket
// itself is in realtime_plain.cpp and realtime_tls.cpp (see realtime_connection_impl.h).
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "../transport/header_rules.h"
#include "realtime_connection_impl.h"

namespace n6::host {
namespace realtime_detail {

// All of the connection's work runs on a strand of the shared pool, including the resolver. The
// cookie header value "orvane_session=<value>" is built once here.
Connection::Connection(net::thread_pool& pool, RealtimeTarget target, std::string session_value,
                       ConnectionSettings settings, RealtimeEvents events)
    : strand_(net::make_strand(pool)),
      resolver_(strand_),
      target_(std::move(target)),
      cookie_(std::string("orvane_session=") + session_value),
      settings_(std::move(settings)),
      events_(std::move(events)) {}

void Connection::start() {
  // The coroutine holds its own shared_ptr, so the connection lives until the task ends even if
  // every other owner lets go.
  net::co_spawn(strand_, run(shared_from_this()), net::detached);
}

void Connection::stop() {
  // The flag is set before the interrupt is queued, so an error caused by the interrupt reaches
  // fail() as a normal close rather than as an error.
  stop_requested_ = true;
  net::post(strand_, [self = shared_from_this()] { self->interrupt(); });
}

void Connection::interrupt() {
  resolver_.cancel();
  // close_transport_ is cleared when run ends; when it is empty there is no open transport to
  // close.
  if (close_transport_) close_transport_();
}

void Connection::emit(Json event) {
  // After the first "close" or "error", every later event is dropped, which keeps the final event
  // to one.
  if (finished_) return;
  const auto type = event["type"].get<std::string>();
  if (type == "close" || type == "error") finished_ = true;
  events_(std::move(event));
}

void Connection::emit_close(int code, std::string reason) {
  emit(Json{{"type", "close"}, {"code", code}, {"reason", std::move(reason)}});
}

void Connection::emit_error(std::string message) {
  emit(Json{{"type", "error"}, {"message", std::move(message)}});
}

void Connection::fail(const boost::system::error_code& error) {
  // Once a stop was requested, any error is reported as close 1000 "client_disconnect".
  if (stop_requested_) return emit_close(kNormalClosure, "client_disconnect");
  emit_error(error.message());
}

net::awaitable<void> Connection::run(std::shared_ptr<Connection> self) {
  // The cookie is checked as a header value before any network work. A refusal ends the task with
  // the single error "COOKIE_HEADER".
  if (!is_request_header_value(self->cookie_)) {
    self->emit_error("COOKIE_HEADER");
    co_return;
  }
  if (self->target_.secure) {
    co_await self->run_secure();
  } else {
    co_await self->run_plain();
  }
  // Clearing the hook once the transport has returned keeps a later interrupt from calling into a
  // transport that has ended.
  self->close_transport_ = nullptr;
  // Whatever ended the task, it has reported once.
  if (!self->finished_) self->emit_close(kNormalClosure, "client_disconnect");
}

}  // namespace realtime_detail

std::shared_ptr<RealtimeConnection> make_realtime_connection(boost::asio::thread_pool& pool,
                                                             RealtimeTarget target, std::string session_value,
                                                             const ConnectionSettings& settings,
                                                             RealtimeEvents events) {
  // The settings are copied into the connection, so later changes to the caller's settings do not
  // reach a running connection.
  return std::make_shared<realtime_detail::Connection>(pool, std::move(target), std::move(session_value),
                                                       settings, std::move(events));
}

}  // namespace n6::host
