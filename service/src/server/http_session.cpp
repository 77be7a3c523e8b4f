#include "server/http_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <optional>
#include <utility>

#include "app/app.hpp"
#include "contract/contract_tables.hpp"
#include "health/health_area.hpp"
#include "server/http_messages.hpp"
#include "server/websocket_session.hpp"

namespace n6::service::server {

namespace ssl = net::ssl;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Requests whose framing or target host could be read two ways, e.g. by a proxy in front and
// by this server: a Transfer-Encoding that does not end in one chunked coding (a proxy may
// take the body as chunked where Beast takes it as none, and the rest as the next request),
// and an HTTP/1.1 request without exactly one Host. Returns why, or nothing when it is fine.
std::optional<std::string> ambiguous_request(const http::request_parser<http::string_body>& parser) {
  const auto& req = parser.get();
  if (req.version() == 11) {
    auto hosts = req.count(http::field::host);
    if (hosts == 0) return "The request has no Host header";
    if (hosts > 1) return "The request has more than one Host header";
  }
  bool encoded = false;
  bool last_chunked = false;
  std::size_t chunked = 0;
  for (auto [it, end] = req.equal_range(http::field::transfer_encoding); it != end; ++it) {
    encoded = true;
    for (auto coding : http::token_list(it->value())) {
      last_chunked = beast::iequals(coding, "chunked");
      if (last_chunked) ++chunked;
    }
  }
  if (encoded && (!last_chunked || chunked != 1 || !parser.chunked()))
    return "The only Transfer-Encoding accepted is chunked, once and last";
  return std::nullopt;
}

// What one connection may hold of a request not yet parsed. Bodies pass through in
// pieces and headers stop at their own limit first; the rest of the room bounds the
// chunked framing (a chunk-size line, its extensions, the trailer), which Beast keeps whole
// until it ends.
std::size_t read_buffer_limit(const ServerOptions& options) {
  return options.header_limit + 16 * 1024;
}

// The answer to a request that waited too long for a worker: try again in about the cap.
HttpResponse busy_response(ServerState& state, const HttpRequest& request) {
  auto response = state.app.error_response(503, std::string(contract::error_code::kServiceBusy),
                                           "The service is busy; try again shortly", &request);
  const auto wait = std::chrono::ceil<std::chrono::seconds>(state.options.max_queue_wait).count();
  response.headers.emplace_back("Retry-After", std::to_string(std::max<std::int64_t>(1, wait)));
  response.close = false;  // the request was read whole: the connection can carry the retry
  return response;
}

template <class Derived>
class HttpSession : public Stoppable {
 public:
  HttpSession(ServerState& state, ConnectionSlot slot, std::string remote)
      : state_(state),
        slot_(std::move(slot)),
        buffer_(read_buffer_limit(state.options)),
        remote_(std::move(remote)) {}
  ~HttpSession() override {
    if (enrolled_) state_.live.leave(enrolled_);
  }

  Derived& derived() { return static_cast<Derived&>(*this); }

  void start_reading() {
    executor_ = derived().stream().get_executor();
    enrolled_ = state_.live.enroll(derived().shared_from_this());
    do_read();
  }

  void stop() override {
    // Runs on the session's strand, so it never races with the upgrade's move of the stream.
    net::post(executor_, [self = derived().shared_from_this()] {
      if (self->upgraded_) return;
      self->stopping_ = true;
      if (self->waiting_for_request_) beast::get_lowest_layer(self->derived().stream()).cancel();
    });
  }

 protected:
  // What the answer needs of its request.
  struct Framing {
    unsigned version;
    bool keep_alive;
    bool head;
  };

  void do_read() {
    if (stopping_ || state_.draining) {
      derived().do_eof();
      return;
    }
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_.options.header_limit));
    parser_->body_limit(state_.app.options().max_body_bytes);
    beast::get_lowest_layer(derived().stream())
        .expires_after(first_request_ ? state_.options.header_timeout : state_.options.idle_timeout);
    waiting_for_request_ = true;
    http::async_read_header(derived().stream(), buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::on_header, derived().shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t) {
    waiting_for_request_ = false;
    first_request_ = false;
    if (ec) {
      fail_read(ec);
      return;
    }
    if (auto problem = ambiguous_request(*parser_)) {
      send_error(400, "VALIDATION_ERROR", *problem);
      return;
    }
    auto& req = parser_->get();
    if (websocket::is_upgrade(req)) {
      auto target = std::string(req.target());
      auto path = target.substr(0, target.find('?'));
      if (path == kRealtimePath) {
        if (!parser_->is_done()) {
          send_error(400, "VALIDATION_ERROR", "An upgrade request carries no body");
          return;
        }
        upgraded_ = true;
        state_.live.leave(enrolled_);
        enrolled_ = 0;
        beast::get_lowest_layer(derived().stream()).expires_never();
        auto early = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        derived().upgrade(parser_->release(), std::move(early), remote_);
        return;
      }
    }
    if (req[http::field::expect] == "100-continue") {
      // Ask for the body only when it is wanted (curl waits otherwise).
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
      http::async_write(derived().stream(), *cont,
                        [self = derived().shared_from_this(), cont](beast::error_code wec, std::size_t) {
                          if (wec) return self->derived().do_eof();
                          self->read_body();
                        });
      return;
    }
    read_body();
  }

  void read_body() {
    beast::get_lowest_layer(derived().stream()).expires_after(state_.options.body_timeout);
    http::async_read(derived().stream(), buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::on_read, derived().shared_from_this()));
  }

  void fail_read(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
        ec == net::error::operation_aborted) {
      derived().do_eof();
      return;
    }
    if (ec == beast::error::timeout) {
      // Nothing, or only part of a request, arrived in time: Beast has closed the socket.
      derived().do_eof();
      return;
    }
    if (ec == http::error::body_limit) {
      send_error(413, "PAYLOAD_TOO_LARGE",
                 "The request body is larger than " + std::to_string(state_.app.options().max_body_bytes) +
                     " bytes");
      return;
    }
    if (ec == http::error::header_limit) {
      send_error(431, "PAYLOAD_TOO_LARGE", "The request headers are too large");
      return;
    }
    if (ec == http::error::buffer_overflow) {
      send_error(400, "VALIDATION_ERROR", "A chunk size line, chunk extension or trailer is too long");
      return;
    }
    if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
      send_error(400, "VALIDATION_ERROR", "Malformed HTTP request");
      return;
    }
    derived().do_eof();
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) {
      fail_read(ec);
      return;
    }
    auto req = parser_->release();
    const Framing framing{req.version(), req.keep_alive(), req.method() == http::verb::head};
    auto plain = std::make_unique<HttpRequest>();
    if (!to_http_request(req, remote_, derived().is_tls(), *plain)) {
      answer(state_.app.error_response(400, "VALIDATION_ERROR", "Malformed request target", nullptr),
             framing);
      return;
    }
    req = {};
    // Liveness says only that the process serves: it is answered here, without waiting behind
    // the workers' backlog (it touches no database).
    if (health::is_liveness_probe(plain->method, plain->path)) {
      answer(handle_here(*plain), framing);
      return;
    }
    // The application's work (password hashes, database waits) runs on the workers, so it holds
    // up no other connection; the answer is written back on this connection's strand. A request
    // that waited longer than the cap for a worker is refused rather than served late.
    const auto queued_at = std::chrono::steady_clock::now();
    ++state_.waiting;
    net::post(state_.workers,
              [self = derived().shared_from_this(), plain = std::move(plain), framing, queued_at] {
                auto& state = self->state_;
                --state.waiting;
                const bool late = std::chrono::steady_clock::now() - queued_at > state.options.max_queue_wait;
                if (state.options.on_worker_start) state.options.on_worker_start(plain->path);
                HttpResponse response = late ? busy_response(state, *plain) : self->handle_here(*plain);
                net::post(self->executor_, [self, framing, response = std::move(response)]() mutable {
                  self->answer(std::move(response), framing);
                });
              });
  }

  HttpResponse handle_here(const HttpRequest& request) {
    try {
      return state_.app.handle(request);
    } catch (const std::exception&) {
      return state_.app.error_response(500, "INTERNAL_ERROR", "Internal error", &request);
    }
  }

  void answer(HttpResponse response, Framing framing) {
    bool keep_alive = framing.keep_alive && !response.close && !state_.draining && !stopping_;
    write(to_beast_response(std::move(response), framing.version, keep_alive, framing.head));
  }

  void send_error(int status, const char* code, const std::string& message) {
    // Echo the request ids when the headers made it.
    HttpRequest partial;
    const HttpRequest* known = nullptr;
    if (parser_ && parser_->is_header_done()) {
      for (const auto& field : parser_->get()) {
        std::string name(field.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        partial.headers.emplace_back(std::move(name), std::string(field.value()));
      }
      known = &partial;
    }
    auto response = state_.app.error_response(status, code, message, known);
    write(to_beast_response(std::move(response), 11, false, false));
  }

  void write(Response res) {
    auto message = std::make_shared<Response>(std::move(res));
    beast::get_lowest_layer(derived().stream()).expires_after(state_.options.body_timeout);
    http::async_write(derived().stream(), *message,
                      [self = derived().shared_from_this(), message](beast::error_code ec, std::size_t) {
                        if (ec) return self->derived().do_eof();
                        if (!message->keep_alive()) return self->derived().do_eof();
                        self->do_read();
                      });
  }

  ServerState& state_;
  ConnectionSlot slot_;
  beast::flat_buffer buffer_;
  std::string remote_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool first_request_ = true;
  bool waiting_for_request_ = false;
  bool stopping_ = false;
  bool upgraded_ = false;
  net::any_io_executor executor_;
  std::uint64_t enrolled_ = 0;
};

class PlainHttpSession : public HttpSession<PlainHttpSession>,
                         public std::enable_shared_from_this<PlainHttpSession> {
 public:
  PlainHttpSession(ServerState& state, ConnectionSlot slot, tcp::socket&& socket, std::string remote)
      : HttpSession(state, std::move(slot), std::move(remote)), stream_(std::move(socket)) {}

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->start_reading(); });
  }
  beast::tcp_stream& stream() { return stream_; }
  bool is_tls() const { return false; }
  void upgrade(Request req, std::string early, const std::string& remote) {
    start_websocket_session(state_, std::move(slot_), std::move(stream_), std::move(req), std::move(early),
                            remote);
  }
  // A lingering close: after the last answer, what the client still sends (the rest of a body that
  // was refused as too large) is read and dropped until it closes its side, for a short while at
  // most. Closing with unread bytes would reset the connection, and the client could lose the
  // answer it has not read yet.
  void do_eof() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

 private:
  void drain() { drain_then_close(shared_from_this(), stream_, drain_buffer_); }

  beast::tcp_stream stream_;
  std::array<char, 4096> drain_buffer_{};
};

class SslHttpSession : public HttpSession<SslHttpSession>,
                       public std::enable_shared_from_this<SslHttpSession> {
 public:
  SslHttpSession(ServerState& state, ConnectionSlot slot, tcp::socket&& socket, ssl::context& ctx,
                 std::string remote)
      : HttpSession(state, std::move(slot), std::move(remote)), stream_(std::move(socket), ctx) {}

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      beast::get_lowest_layer(self->stream_).expires_after(self->state_.options.header_timeout);
      self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return;  // not TLS, or it failed: drop the connection
        self->start_reading();
      });
    });
  }
  beast::ssl_stream<beast::tcp_stream>& stream() { return stream_; }
  bool is_tls() const { return true; }
  void upgrade(Request req, std::string early, const std::string& remote) {
    start_websocket_session(state_, std::move(slot_), std::move(stream_), std::move(req), std::move(early),
                            remote);
  }
  void do_eof() {
    if (shut_) return;
    shut_ = true;
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
      beast::error_code ec;
      beast::get_lowest_layer(self->stream_).socket().close(ec);
    });
  }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
  bool shut_ = false;
};

class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  Refusal(ServerState& state, tcp::socket&& socket) : state_(state), stream_(std::move(socket)) {
    ++state_.refusing;
  }
  ~Refusal() { --state_.refusing; }

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      auto response = self->state_.app.error_response(503, "RATE_LIMITED", "Too many connections", nullptr);
      response.headers.emplace_back("Retry-After", "1");
      self->response_ = to_beast_response(std::move(response), 11, false, false);
      self->stream_.expires_after(std::chrono::seconds(2));
      http::async_write(self->stream_, self->response_, [self](beast::error_code ec, std::size_t) {
        if (ec) return;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        self->drain();
      });
    });
  }

 private:
  void drain() { drain_then_close(shared_from_this(), stream_, drain_buffer_); }

  ServerState& state_;
  beast::tcp_stream stream_;
  Response response_;
  std::array<char, 1024> drain_buffer_{};
};

}  // namespace

void start_http_session(ServerState& state, ConnectionSlot slot, tcp::socket&& socket, std::string remote) {
  std::make_shared<PlainHttpSession>(state, std::move(slot), std::move(socket), std::move(remote))->run();
}

void start_tls_http_session(ServerState& state, ConnectionSlot slot, tcp::socket&& socket,
                            ssl::context& context, std::string remote) {
  std::make_shared<SslHttpSession>(state, std::move(slot), std::move(socket), context, std::move(remote))
      ->run();
}

void refuse_connection(ServerState& state, tcp::socket&& socket) {
  std::make_shared<Refusal>(state, std::move(socket))->run();
}

}  // namespace n6::service::server
