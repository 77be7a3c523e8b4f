#pragma once
// The WebSocket conversation of a realtime connection, written once for any stream kind; included
// only by realtime_plain.cpp and realtime_tls.cpp, which instantiate it for their own kind.
#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <type_traits>

#include "../transport/header_rules.h"
#include "realtime_connection_impl.h"

namespace n6::host::realtime_detail {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
inline constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Names the peer the certificate must be for; sends SNI for host names (realtime_tls.cpp).
bool expect_peer(TlsSocket& socket, const std::string& host);

template <typename Socket>
net::awaitable<void> Connection::talk(Socket& socket) {
  close_transport_ = [&socket] {
    beast::error_code ignored;
    beast::get_lowest_layer(socket).socket().close(ignored);
  };
  if (!co_await open(socket)) co_return;
  emit(Json{{"type", "open"}});
  co_await receive(socket);
}

template <typename Socket>
net::awaitable<bool> Connection::open(Socket& socket) {
  if (stop_requested_) co_return false;
  auto [resolve_error, endpoints] = co_await resolver_.async_resolve(target_.host, target_.port, kNoThrow);
  if (resolve_error || stop_requested_) {
    fail(resolve_error);
    co_return false;
  }
  auto& tcp_layer = beast::get_lowest_layer(socket);
  tcp_layer.expires_after(settings_.connect_timeout);
  auto [connect_error, endpoint] = co_await tcp_layer.async_connect(endpoints, kNoThrow);
  if (connect_error || stop_requested_) {
    fail(connect_error);
    co_return false;
  }
  if constexpr (std::is_same_v<Socket, TlsSocket>) {
    if (!expect_peer(socket, target_.host)) {
      emit_error("TLS host name");
      co_return false;
    }
    auto [tls_error] = co_await socket.next_layer().async_handshake(net::ssl::stream_base::client, kNoThrow);
    if (tls_error || stop_requested_) {
      fail(tls_error);
      co_return false;
    }
  }
  // From here the WebSocket keeps its own time-outs. A client stream's defaults never give up on
  // a silent peer; this one pings at half the idle time and ends when nothing, not even a pong,
  // came back for the whole of it. TCP keep-alive covers the same for the kernel's side.
  tcp_layer.expires_never();
  boost::system::error_code ignored;
  tcp_layer.socket().set_option(net::socket_base::keep_alive(true), ignored);
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = settings_.connect_timeout;
  timeouts.idle_timeout = settings_.realtime_idle_timeout;
  timeouts.keep_alive_pings = true;
  socket.set_option(timeouts);
  socket.set_option(websocket::stream_base::decorator([cookie = cookie_](websocket::request_type& request) {
    request.erase(beast::http::field::user_agent);
    request.set(beast::http::field::cookie, cookie);
  }));
  auto [handshake_error] = co_await socket.async_handshake(target_.host_header, target_.resource, kNoThrow);
  if (handshake_error || stop_requested_) {
    fail(handshake_error);
    co_return false;
  }
  co_return true;
}

// The final event of a connection that was open.
template <typename Socket>
void Connection::report_end(Socket& socket, const boost::system::error_code& error) {
  if (stop_requested_) return emit_close(kNormalClosure, "client_disconnect");
  if (error == websocket::error::closed) {
    const auto& reason = socket.reason();
    if (reason.code == websocket::close_code::none) return emit_close(kNormalClosure, "");
    return emit_close(static_cast<int>(reason.code), std::string(reason.reason.c_str()));
  }
  // The stream ended without a close frame (for TLS also without close_notify).
  if (error == net::error::eof || error == net::ssl::error::stream_truncated) {
    return emit_close(kAbnormalClosure, "eof");
  }
  emit_error(error.message());
}

template <typename Socket>
net::awaitable<void> Connection::receive(Socket& socket) {
  // Pings are answered by the stream itself while it reads; pongs and binary frames are dropped.
  for (;;) {
    beast::flat_buffer buffer;
    auto [error, size] = co_await socket.async_read(buffer, kNoThrow);
    if (stop_requested_ || error) {
      report_end(socket, error);
      co_return;
    }
    if (!socket.got_text()) continue;
    const std::string text = beast::buffers_to_string(buffer.data());
    Json payload = Json::parse(text, nullptr, false);
    if (!payload.is_discarded()) emit(Json{{"type", "message"}, {"payload", std::move(payload)}});
  }
}

}  // namespace n6::host::realtime_detail
