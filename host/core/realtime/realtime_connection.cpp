// The only translation unit with the WebSocket client (Boost.Beast is slow to compile).
#include "realtime_connection.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <optional>

#include "../transport/header_rules.h"

namespace n6::host {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using Strand = net::strand<net::thread_pool::executor_type>;
constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);

constexpr int kNormalClosure = 1000;
constexpr int kAbnormalClosure = 1006;

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

bool is_ip_address(const std::string& host) {
  boost::system::error_code error;
  net::ip::make_address(host, error);
  return !error;
}

class Connection final : public RealtimeConnection, public std::enable_shared_from_this<Connection> {
 public:
  Connection(net::thread_pool& pool, RealtimeTarget target, std::string session_value,
             ConnectionSettings settings, RealtimeEvents events)
      : strand_(net::make_strand(pool)),
        resolver_(strand_),
        target_(std::move(target)),
        cookie_(std::string("orvane_session=") + session_value),
        settings_(std::move(settings)),
        events_(std::move(events)) {}

  void start() override { net::co_spawn(strand_, run(shared_from_this()), net::detached); }

  void stop() override {
    stop_requested_ = true;
    net::post(strand_, [self = shared_from_this()] { self->interrupt(); });
  }

 private:
  // On the strand: ends whatever the task is waiting for.
  void interrupt() {
    resolver_.cancel();
    if (close_transport_) close_transport_();
  }

  void emit(Json event) {
    if (finished_) return;
    const auto type = event["type"].get<std::string>();
    if (type == "close" || type == "error") finished_ = true;
    events_(std::move(event));
  }
  void emit_close(int code, std::string reason) {
    emit(Json{{"type", "close"}, {"code", code}, {"reason", std::move(reason)}});
  }
  void emit_error(std::string message) { emit(Json{{"type", "error"}, {"message", std::move(message)}}); }
  // After a failed step: a stop that was asked for explains the failure.
  void fail(const boost::system::error_code& error) {
    if (stop_requested_) return emit_close(kNormalClosure, "client_disconnect");
    emit_error(error.message());
  }

  static net::awaitable<void> run(std::shared_ptr<Connection> self) {
    if (!is_request_header_value(self->cookie_)) {
      self->emit_error("COOKIE_HEADER");
      co_return;
    }
    if (self->target_.secure) {
      co_await self->run_secure();
    } else {
      PlainSocket socket(self->strand_);
      co_await self->talk(socket);
    }
    self->close_transport_ = nullptr;
    // Whatever ended the task, it has reported once.
    if (!self->finished_) self->emit_close(kNormalClosure, "client_disconnect");
  }

  net::awaitable<void> run_secure() {
    net::ssl::context tls(net::ssl::context::tls_client);
    tls.set_verify_mode(net::ssl::verify_peer);
    boost::system::error_code error;
    if (settings_.trusted_roots_pem.empty()) {
      tls.set_default_verify_paths(error);
    } else {
      tls.add_certificate_authority(net::buffer(settings_.trusted_roots_pem), error);
    }
    if (error) {
      emit_error(error.message());
      co_return;
    }
    TlsSocket socket(strand_, tls);
    co_await talk(socket);
  }

  // Names the peer the certificate must be for; sends SNI for host names.
  bool expect_peer(TlsSocket& socket) {
    SSL* ssl = socket.next_layer().native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (is_ip_address(target_.host)) return X509_VERIFY_PARAM_set1_ip_asc(param, target_.host.c_str()) == 1;
    return SSL_set_tlsext_host_name(ssl, target_.host.c_str()) == 1 &&
           X509_VERIFY_PARAM_set1_host(param, target_.host.c_str(), target_.host.size()) == 1;
  }

  template <typename Socket>
  net::awaitable<void> talk(Socket& socket) {
    close_transport_ = [&socket] {
      beast::error_code ignored;
      beast::get_lowest_layer(socket).socket().close(ignored);
    };
    if (!co_await open(socket)) co_return;
    emit(Json{{"type", "open"}});
    co_await receive(socket);
  }

  template <typename Socket>
  net::awaitable<bool> open(Socket& socket) {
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
      if (!expect_peer(socket)) {
        emit_error("TLS host name");
        co_return false;
      }
      auto [tls_error] =
          co_await socket.next_layer().async_handshake(net::ssl::stream_base::client, kNoThrow);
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
  void report_end(Socket& socket, const boost::system::error_code& error) {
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
  net::awaitable<void> receive(Socket& socket) {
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

}  // namespace

std::shared_ptr<RealtimeConnection> make_realtime_connection(net::thread_pool& pool, RealtimeTarget target,
                                                             std::string session_value,
                                                             const ConnectionSettings& settings,
                                                             RealtimeEvents events) {
  return std::make_shared<Connection>(pool, std::move(target), std::move(session_value), settings,
                                      std::move(events));
}

}  // namespace n6::host
