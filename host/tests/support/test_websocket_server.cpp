// The test WebSocket server's workings (Boost.Beast), compiled once into the test support library.
#include "test_websocket_server.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <list>
#include <mutex>
#include <thread>
#include <variant>

#include "loopback_listener.h"

namespace n6::host::testing {

namespace ws_detail {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using PlainStream = websocket::stream<tcp::socket>;
using TlsStream = websocket::stream<net::ssl::stream<tcp::socket>>;
}  // namespace ws_detail

namespace {

// The server's end of one accepted connection.
class BeastPeer final : public WebSocketPeer {
 public:
  // The stream is owned by serve and outlives the peer only while the script runs.
  explicit BeastPeer(std::variant<ws_detail::PlainStream*, ws_detail::TlsStream*> stream) : stream_(stream) {}

  // Failures (the client has gone) are ignored: the test looks at what the client saw.
  void send_text(const std::string& text) override {
    visit([&](auto& ws) {
      boost::beast::error_code ignored;
      // The message type set here stays on the stream for later writes until changed.
      ws.text(true);
      ws.write(boost::asio::buffer(text), ignored);
    });
  }
  void send_binary(const std::string& bytes) override {
    visit([&](auto& ws) {
      boost::beast::error_code ignored;
      ws.binary(true);
      ws.write(boost::asio::buffer(bytes), ignored);
    });
  }
  void ping(const std::string& data) override {
    visit([&](auto& ws) {
      boost::beast::error_code ignored;
      // The data passes as a C string, so it stops at the first NUL byte.
      ws.ping(ws_detail::websocket::ping_data(data.c_str()), ignored);
    });
  }
  // Sends a close frame (with or without a code) and waits for the client's answer.
  void close(std::optional<std::pair<int, std::string>> code) override {
    visit([&](auto& ws) {
      boost::beast::error_code ignored;
      if (code) {
        // The int code is cast straight to a close code. The reason text also stops at its first
        // NUL.
        ws.close(ws_detail::websocket::close_reason(
                     static_cast<ws_detail::websocket::close_code>(code->first), code->second.c_str()),
                 ignored);
      } else {
        ws.close(ws_detail::websocket::close_reason(), ignored);
      }
    });
  }
  // Ends the TCP connection without a close frame.
  void drop() override {
    visit([&](auto& ws) {
      boost::beast::error_code ignored;
      // Only the TCP socket is acted on, so a TLS connection also ends without a TLS close.
      boost::beast::get_lowest_layer(ws).shutdown(ws_detail::tcp::socket::shutdown_both, ignored);
      boost::beast::get_lowest_layer(ws).close(ignored);
    });
  }
  // Reads until the client goes away; true when it did (rather than the test server stopping).
  void wait_until_client_leaves() override {
    visit([&](auto& ws) {
      boost::beast::flat_buffer buffer;
      boost::beast::error_code error;
      while (!error) ws.read(buffer, error);
    });
  }
  // Reads the client's next frame off the wire, beside the stream (short frames only):
  // opcode and unmasked payload.
  std::pair<int, std::string> read_raw_frame() override {
    // An opcode of -1 means nothing usable was read.
    std::pair<int, std::string> frame{-1, {}};
    visit([&](auto& ws) {
      boost::beast::error_code error;
      unsigned char head[2] = {0, 0};
      // The bytes are read from the layer below the WebSocket stream, so the frame reaches the
      // test unparsed.
      boost::asio::read(ws.next_layer(), boost::asio::buffer(head), error);
      // Length codes 126 and 127 announce extended 16- or 64-bit lengths, which are not handled.
      // For example, a 200-byte frame returns -1.
      if (error || (head[1] & 0x7f) >= 126) return;
      unsigned char mask[4] = {0, 0, 0, 0};
      // Without the mask bit the mask stays all zero, and the XOR below leaves the payload
      // unchanged.
      if (head[1] & 0x80) boost::asio::read(ws.next_layer(), boost::asio::buffer(mask), error);
      std::string payload(head[1] & 0x7f, '\0');
      boost::asio::read(ws.next_layer(), boost::asio::buffer(payload), error);
      if (error) return;
      for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
      // For example, a first byte of 0x81 gives opcode 1 (text), dropping the FIN and reserved
      // bits.
      frame = {head[0] & 0x0f, payload};
    });
    return frame;
  }

 private:
  template <typename F>
  void visit(F&& f) {
    // The generic lambda is instantiated for both the plain and the TLS stream.
    std::visit([&](auto* ws) { f(*ws); }, stream_);
  }
  std::variant<ws_detail::PlainStream*, ws_detail::TlsStream*> stream_;
};

}  // namespace

// Each accepted connection gets a thread that reads the upgrade request, records it, then either
// refuses it or accepts it and runs the script. It then closes the socket and counts it in
// finished_. mutex_ guards stopping_, open_fds_, handshakes_, finished_ and threads_.
struct TestWebSocketServer::Impl {
  Impl(WebSocketServerOptions options, Script script)
      : options_(std::move(options)),
        script_(std::move(script)),
        tls_(ws_detail::net::ssl::context::tls_server) {
    namespace net = ws_detail::net;
    // The TLS context is always built, but a certificate and key are loaded only when TLS is asked
    // for.
    if (options_.tls) {
      tls_.use_certificate_chain(net::buffer(options_.tls->certificate_pem));
      tls_.use_private_key(net::buffer(options_.tls->private_key_pem), net::ssl::context::pem);
    }
    // The port is known before the constructor returns, so origin() works at once.
    port_ = listen_on_loopback(acceptor_);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
      // Raw descriptors are kept here because each socket is moved into a stream inside serve, so
      // no stable socket object exists to point at.
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    accept_thread_.join();
    for (auto& thread : threads_) thread.join();
  }

  // The API origin a host would be configured with ("http://127.0.0.1:PORT" or https).
  std::string origin() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }

  std::vector<Handshake> handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
  }
  // Connections whose script has finished and whose socket is closed.
  std::size_t finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }

  void accept_loop() {
    for (;;) {
      ws_detail::tcp::socket socket(io_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      std::lock_guard lock(mutex_);
      // A connection accepted after shutdown began is dropped with the local socket.
      if (error || stopping_) return;
      open_fds_.push_back(socket.native_handle());
      threads_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  template <typename Stream>
  void run_script(Stream& ws) {
    namespace beast = ws_detail::beast;
    namespace http = beast::http;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    beast::error_code error;
    // The upgrade request is read by hand, not inside accept, so it can be recorded and optionally
    // answered with a refusal.
    http::read(ws.next_layer(), buffer, request, error);
    if (error) return;
    Handshake seen{std::string(request.target()), {}};
    for (const auto& field : request) {
      std::string name(field.name_string());
      // Header names are lower-cased, so lookups match whatever case the client sent.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      seen.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    {
      std::lock_guard lock(mutex_);
      handshakes_.push_back(seen);
    }
    // When refuse_with is set, it is sent as the status (for example 403) with body "refused". The
    // connection then ends without an upgrade.
    if (options_.refuse_with) {
      http::response<http::string_body> refusal{static_cast<http::status>(options_.refuse_with), 11};
      refusal.body() = "refused";
      refusal.prepare_payload();
      http::write(ws.next_layer(), refusal, error);
      return;
    }
    // Passing the already-read request completes the upgrade without reading again.
    ws.accept(request, error);
    if (error) return;
    // The peer points into ws and must not outlive this call.
    BeastPeer peer(&ws);
    script_(peer);
  }

  void serve(ws_detail::tcp::socket socket) {
    // The descriptor is taken before the socket moves, so finish can remove the matching entry.
    const int fd = socket.native_handle();
    boost::beast::error_code error;
    if (options_.tls) {
      ws_detail::TlsStream ws(std::move(socket), tls_);
      // If the TLS handshake fails, the script is skipped, but the connection is still counted as
      // finished.
      ws.next_layer().handshake(ws_detail::net::ssl::stream_base::server, error);
      if (!error) run_script(ws);
      // Only the TCP socket is closed, without a TLS shutdown.
      finish(fd, boost::beast::get_lowest_layer(ws));
    } else {
      ws_detail::PlainStream ws(std::move(socket));
      run_script(ws);
      finish(fd, ws.next_layer());
    }
  }

  void finish(int fd, ws_detail::tcp::socket& socket) {
    std::lock_guard lock(mutex_);
    open_fds_.remove(fd);
    boost::system::error_code ignored;
    socket.close(ignored);
    // The count rises only after the socket is closed, so a test that waits on finished() sees the
    // connection already gone.
    ++finished_;
  }

  WebSocketServerOptions options_;
  Script script_;
  ws_detail::net::ssl::context tls_;
  ws_detail::net::io_context io_;
  ws_detail::tcp::acceptor acceptor_{io_};
  unsigned short port_ = 0;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::list<int> open_fds_;
  std::vector<Handshake> handshakes_;
  std::size_t finished_ = 0;
  std::thread accept_thread_;
  std::vector<std::thread> threads_;
};

TestWebSocketServer::TestWebSocketServer(WebSocketServerOptions options, Script script)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(script))) {}
TestWebSocketServer::~TestWebSocketServer() = default;
// A moved-from server has a null impl_, so only its destructor may be used.
TestWebSocketServer::TestWebSocketServer(TestWebSocketServer&&) noexcept = default;
std::string TestWebSocketServer::origin() const {
  return impl_->origin();
}
std::vector<Handshake> TestWebSocketServer::handshakes() const {
  return impl_->handshakes();
}
std::size_t TestWebSocketServer::finished() const {
  return impl_->finished();
}

}  // namespace n6::host::testing
