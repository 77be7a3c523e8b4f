#include "server/server.hpp"

#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/app.hpp"

namespace n6::service {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

constexpr const char* kRealtimePath = "/api/realtime";

// Something the shutdown can stop: HTTP and WebSocket sessions.
class Stoppable {
 public:
  virtual ~Stoppable() = default;
  virtual void stop() = 0;
};

// How many connections the descriptor limit leaves room for, keeping some descriptors for
// the database (three files per SQLite connection), the listener and refusals in progress.
std::size_t descriptor_room() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::size_t>::max();
  constexpr rlim_t reserve = 128;
  auto room = limit.rlim_cur > 2 * reserve ? limit.rlim_cur - reserve : limit.rlim_cur / 2;
  return static_cast<std::size_t>(std::max<rlim_t>(1, room));
}

struct Shared;

// A connection's place under the connection caps, given back when the connection ends
// (it moves from the HTTP session to the WebSocket session on an upgrade).
class ConnectionSlot {
 public:
  ConnectionSlot() = default;
  ConnectionSlot(Shared* shared, std::string address) : shared_(shared), address_(std::move(address)) {}
  ConnectionSlot(ConnectionSlot&& other) noexcept
      : shared_(std::exchange(other.shared_, nullptr)), address_(std::move(other.address_)) {}
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  inline ~ConnectionSlot();
  explicit operator bool() const { return shared_ != nullptr; }

 private:
  Shared* shared_ = nullptr;
  std::string address_;
};

struct Shared {
  Shared(App& a, ServerOptions o)
      : app(a), options(std::move(o)), connection_cap(std::min(options.max_connections, descriptor_room())) {}
  App& app;
  ServerOptions options;
  const std::size_t connection_cap;
  std::atomic<bool> draining{false};
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<Stoppable>> live;
  std::size_t open_connections = 0;
  std::unordered_map<std::string, std::size_t> open_per_address;
  std::atomic<std::size_t> refusing{0};
  net::any_io_executor workers;  // the server's worker pool, for the application's work

  // A slot for a new connection from `address`, or an empty one when a cap is reached.
  ConnectionSlot open_connection(const std::string& address) {
    std::lock_guard lock(mutex);
    if (open_connections >= connection_cap) return {};
    auto& from_address = open_per_address[address];
    if (from_address >= options.max_connections_per_address) {
      if (from_address == 0) open_per_address.erase(address);
      return {};
    }
    ++from_address;
    ++open_connections;
    return ConnectionSlot(this, address);
  }
  void close_connection(const std::string& address) {
    std::lock_guard lock(mutex);
    --open_connections;
    auto it = open_per_address.find(address);
    if (it != open_per_address.end() && --it->second == 0) open_per_address.erase(it);
  }

  std::uint64_t enroll(const std::shared_ptr<Stoppable>& session) {
    std::lock_guard lock(mutex);
    auto id = next_id++;
    live.emplace(id, session);
    return id;
  }
  void leave(std::uint64_t id) {
    std::lock_guard lock(mutex);
    live.erase(id);
  }
  std::size_t live_count() {
    std::lock_guard lock(mutex);
    return live.size();
  }
  std::vector<std::shared_ptr<Stoppable>> snapshot() {
    std::vector<std::shared_ptr<Stoppable>> out;
    std::lock_guard lock(mutex);
    for (auto& [id, weak] : live)
      if (auto s = weak.lock()) out.push_back(std::move(s));
    return out;
  }
};

ConnectionSlot::~ConnectionSlot() {
  if (shared_) shared_->close_connection(address_);
}

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Beast request → the application's plain record.
bool to_http_request(const Request& in, const std::string& remote, bool tls, HttpRequest& out) {
  out.method = std::string(in.method_string());
  out.target = std::string(in.target());
  out.remote_address = remote;
  out.tls = tls;
  for (const auto& field : in) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.headers.emplace_back(std::move(name), std::string(field.value()));
  }
  out.body = in.body();
  auto parsed = boost::urls::parse_origin_form(in.target());
  if (!parsed) return false;
  out.path = std::string(parsed->path());
  for (auto param : parsed->params())
    out.query.emplace_back(param.key, param.has_value ? param.value : std::string());
  return true;
}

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

Response to_beast_response(HttpResponse&& in, unsigned version, bool keep_alive, bool head) {
  Response res{static_cast<http::status>(in.status), version};
  res.set(http::field::server, "n6-clinic-service");
  if (!in.content_type.empty()) res.set(http::field::content_type, in.content_type);
  res.set("X-Content-Type-Options", "nosniff");
  for (auto& [name, value] : in.headers) res.insert(name, value);
  res.keep_alive(keep_alive);
  if (head) {
    res.content_length(in.body.size());
  } else {
    res.body() = std::move(in.body);
    res.prepare_payload();
  }
  return res;
}

// The end of a lingering close: what the client still sends is read and dropped until it closes
// its side (or the stream's time-out passes), then the socket is closed. `owner` keeps the stream
// and the buffer alive meanwhile.
template <class Owner, std::size_t Size>
void drain_then_close(std::shared_ptr<Owner> owner, beast::tcp_stream& stream,
                      std::array<char, Size>& buffer) {
  stream.async_read_some(net::buffer(buffer), [owner, &stream, &buffer](beast::error_code ec, std::size_t) {
    if (!ec) return drain_then_close(owner, stream, buffer);
    beast::error_code ignored;
    stream.socket().close(ignored);
  });
}

// ---------------------------------------------------------------------------------------------
// WebSocket sessions (plain and TLS), CRTP like Beast's "flex" examples.

template <class Derived>
class WebsocketSession : public RealtimeClient, public Stoppable {
 public:
  WebsocketSession(Shared& shared, ConnectionSlot slot) : shared_(shared), slot_(std::move(slot)) {}
  ~WebsocketSession() override {
    if (hub_id_) shared_.app.hub().remove(hub_id_);
    if (enrolled_) shared_.leave(enrolled_);
  }

  Derived& derived() { return static_cast<Derived&>(*this); }

  // `early` is what the client sent after the upgrade request, read along with it: often the
  // first frame.
  void run(Request req, std::string early, std::string remote, bool tls) {
    executor_ = derived().ws().get_executor();
    enrolled_ = shared_.enroll(derived().shared_from_this());
    // Beast answers the handshake from a request it parses itself, out of the buffers it is given
    // and then the socket; what follows the request in those buffers is read as frames. It gets
    // the fields the handshake needs (its read buffer is small, and the rest, cookies included,
    // is for the admission below), then the early bytes. More early bytes than that buffer holds
    // fail the handshake, and the connection closes.
    http::request<http::empty_body> handshake{http::verb::get, kRealtimePath, req.version()};
    for (auto field : {http::field::host, http::field::upgrade, http::field::connection,
                       http::field::sec_websocket_key, http::field::sec_websocket_version})
      for (auto [it, end] = req.equal_range(field); it != end; ++it) handshake.insert(field, it->value());
    std::ostringstream out;
    out << handshake;
    handshake_ = out.str() + early;

    auto plain = std::make_unique<HttpRequest>();
    if (!to_http_request(req, remote, tls, *plain)) {
      admission_.accepted = false;
      admission_.close_code = 4400;
      admission_.close_reason = "bad_request";
      accept();
      return;
    }
    // The admission reads the database: on the workers, then back on this connection's strand.
    net::post(shared_.workers, [self = derived().shared_from_this(), plain = std::move(plain)] {
      RealtimeAdmission admission;
      try {
        admission = self->shared_.app.admit_realtime(*plain);
      } catch (const std::exception&) {
        admission.accepted = false;
        admission.close_code = 1011;
        admission.close_reason = "internal_error";
      }
      net::post(self->executor_, [self, admission = std::move(admission)]() mutable {
        self->admission_ = std::move(admission);
        self->accept();
      });
    });
  }

  // What waits to be sent (posted or queued, and the frame being written) is counted here, so
  // that a client that stops reading is dropped at the cap rather than after a write that
  // never completes.
  void send_text(std::string text) override {
    if (dropped_) return;
    const auto messages = ++queued_messages_;
    const auto bytes = queued_bytes_ += text.size();
    if (messages > shared_.options.realtime_queue_messages || bytes > shared_.options.realtime_queue_bytes) {
      if (!dropped_.exchange(true))
        net::post(executor_, [self = derived().shared_from_this()] { self->drop(); });
      return;
    }
    net::post(executor_, [self = derived().shared_from_this(), text = std::move(text)]() mutable {
      if (self->dropped_) return;
      self->queue_.push_back(std::move(text));
      self->write_next();
    });
  }

  void close(std::uint16_t code, std::string reason) override {
    net::post(executor_,
              [self = derived().shared_from_this(), code, reason]() { self->begin_close(code, reason); });
  }

  void stop() override { close(1001, "server_shutdown"); }

 private:
  void accept() {
    auto& ws = derived().ws();
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "n6-clinic-service"); }));
    ws.read_message_max(64 * 1024);
    ws.async_accept(net::buffer(handshake_),
                    beast::bind_front_handler(&WebsocketSession::on_accept, derived().shared_from_this()));
  }

  void on_accept(beast::error_code ec) {
    handshake_.clear();
    if (ec) return;
    open_ = true;
    if (!admission_.accepted) {
      begin_close(static_cast<std::uint16_t>(admission_.close_code), admission_.close_reason);
      return;
    }
    std::set<std::string> permissions(admission_.permissions.begin(), admission_.permissions.end());
    hub_id_ =
        shared_.app.hub().add(Hub::Subscriber{admission_.tenant_id, admission_.user_id, admission_.session_id,
                                              std::move(permissions), derived().shared_from_this()},
                              shared_.options.realtime_connections_per_user);
    if (!hub_id_) {
      begin_close(1008, "too_many_connections");
      return;
    }
    if (shared_.draining) begin_close(1001, "server_shutdown");
    do_read();
  }

  void do_read() {
    derived().ws().async_read(
        buffer_, beast::bind_front_handler(&WebsocketSession::on_read, derived().shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) {
      open_ = false;
      return;  // closed, failed or timed out; the hub entry goes with this object
    }
    buffer_.consume(buffer_.size());  // the channel is one-way: client messages are ignored
    do_read();
  }

  void write_next() {
    if (writing_ || !open_ || closing_) return;
    if (queue_.empty()) {
      if (pending_close_) {
        auto [code, reason] = *pending_close_;
        pending_close_.reset();
        do_close(code, reason);
      }
      return;
    }
    writing_ = true;
    derived().ws().text(true);
    derived().ws().async_write(
        net::buffer(queue_.front()),
        beast::bind_front_handler(&WebsocketSession::on_write, derived().shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) {
      open_ = false;
      queue_.clear();
      return;
    }
    --queued_messages_;
    queued_bytes_ -= queue_.front().size();
    queue_.pop_front();
    write_next();
  }

  // A client over the queue cap does not read, so a close frame would not reach it either: the
  // connection is dropped at once.
  void drop() {
    // A write in flight still reads the front message until its handler runs (with an error, once
    // the socket is closed): that one goes then, the rest now.
    if (writing_ && !queue_.empty())
      queue_.erase(std::next(queue_.begin()), queue_.end());
    else
      queue_.clear();
    pending_close_.reset();
    open_ = false;
    if (hub_id_) shared_.app.hub().remove(std::exchange(hub_id_, 0));
    beast::get_lowest_layer(derived().ws()).close();
  }

  void begin_close(std::uint16_t code, const std::string& reason) {
    if (!open_ || closing_) return;
    if (writing_) {
      pending_close_ = std::make_pair(code, reason);
      return;
    }
    do_close(code, reason);
  }

  void do_close(std::uint16_t code, const std::string& reason) {
    closing_ = true;
    websocket::close_reason cr;
    cr.code = code;
    cr.reason = reason;
    derived().ws().async_close(cr, [self = derived().shared_from_this()](beast::error_code) {});
  }

  Shared& shared_;
  ConnectionSlot slot_;
  net::any_io_executor executor_;
  RealtimeAdmission admission_;
  std::string handshake_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::atomic<std::size_t> queued_messages_{0};
  std::atomic<std::size_t> queued_bytes_{0};
  std::atomic<bool> dropped_{false};
  std::optional<std::pair<std::uint16_t, std::string>> pending_close_;
  bool writing_ = false;
  bool open_ = false;
  bool closing_ = false;
  std::uint64_t hub_id_ = 0;
  std::uint64_t enrolled_ = 0;
};

class PlainWebsocketSession : public WebsocketSession<PlainWebsocketSession>,
                              public std::enable_shared_from_this<PlainWebsocketSession> {
 public:
  PlainWebsocketSession(Shared& shared, ConnectionSlot slot, beast::tcp_stream&& stream)
      : WebsocketSession(shared, std::move(slot)), ws_(std::move(stream)) {}
  websocket::stream<beast::tcp_stream>& ws() { return ws_; }

 private:
  websocket::stream<beast::tcp_stream> ws_;
};

class SslWebsocketSession : public WebsocketSession<SslWebsocketSession>,
                            public std::enable_shared_from_this<SslWebsocketSession> {
 public:
  SslWebsocketSession(Shared& shared, ConnectionSlot slot, beast::ssl_stream<beast::tcp_stream>&& stream)
      : WebsocketSession(shared, std::move(slot)), ws_(std::move(stream)) {}
  websocket::stream<beast::ssl_stream<beast::tcp_stream>>& ws() { return ws_; }

 private:
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
};

// ---------------------------------------------------------------------------------------------
// HTTP sessions (plain and TLS).

// What one connection may hold of a request not yet parsed. Bodies pass through in
// pieces and headers stop at their own limit first; the rest of the room bounds the
// chunked framing (a chunk-size line, its extensions, the trailer), which Beast keeps whole
// until it ends.
std::size_t read_buffer_limit(const ServerOptions& options) {
  return options.header_limit + 16 * 1024;
}

template <class Derived>
class HttpSession : public Stoppable {
 public:
  HttpSession(Shared& shared, ConnectionSlot slot, std::string remote)
      : shared_(shared),
        slot_(std::move(slot)),
        buffer_(read_buffer_limit(shared.options)),
        remote_(std::move(remote)) {}
  ~HttpSession() override {
    if (enrolled_) shared_.leave(enrolled_);
  }

  Derived& derived() { return static_cast<Derived&>(*this); }

  void start_reading() {
    executor_ = derived().stream().get_executor();
    enrolled_ = shared_.enroll(derived().shared_from_this());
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
    if (stopping_ || shared_.draining) {
      derived().do_eof();
      return;
    }
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.options.header_limit));
    parser_->body_limit(shared_.app.options().max_body_bytes);
    beast::get_lowest_layer(derived().stream())
        .expires_after(first_request_ ? shared_.options.header_timeout : shared_.options.idle_timeout);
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
        shared_.leave(enrolled_);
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
    beast::get_lowest_layer(derived().stream()).expires_after(shared_.options.body_timeout);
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
                 "The request body is larger than " + std::to_string(shared_.app.options().max_body_bytes) +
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
      answer(shared_.app.error_response(400, "VALIDATION_ERROR", "Malformed request target", nullptr),
             framing);
      return;
    }
    req = {};
    // The application's work (password hashes, database waits) runs on the workers, so it holds
    // up no other connection; the answer is written back on this connection's strand.
    net::post(shared_.workers, [self = derived().shared_from_this(), plain = std::move(plain), framing] {
      HttpResponse response;
      try {
        response = self->shared_.app.handle(*plain);
      } catch (const std::exception&) {
        response = self->shared_.app.error_response(500, "INTERNAL_ERROR", "Internal error", plain.get());
      }
      net::post(self->executor_, [self, framing, response = std::move(response)]() mutable {
        self->answer(std::move(response), framing);
      });
    });
  }

  void answer(HttpResponse response, Framing framing) {
    bool keep_alive = framing.keep_alive && !response.close && !shared_.draining && !stopping_;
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
    auto response = shared_.app.error_response(status, code, message, known);
    write(to_beast_response(std::move(response), 11, false, false));
  }

  void write(Response res) {
    auto message = std::make_shared<Response>(std::move(res));
    beast::get_lowest_layer(derived().stream()).expires_after(shared_.options.body_timeout);
    http::async_write(derived().stream(), *message,
                      [self = derived().shared_from_this(), message](beast::error_code ec, std::size_t) {
                        if (ec) return self->derived().do_eof();
                        if (!message->keep_alive()) return self->derived().do_eof();
                        self->do_read();
                      });
  }

  Shared& shared_;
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
  PlainHttpSession(Shared& shared, ConnectionSlot slot, tcp::socket&& socket, std::string remote)
      : HttpSession(shared, std::move(slot), std::move(remote)), stream_(std::move(socket)) {}

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->start_reading(); });
  }
  beast::tcp_stream& stream() { return stream_; }
  bool is_tls() const { return false; }
  void upgrade(Request req, std::string early, const std::string& remote) {
    std::make_shared<PlainWebsocketSession>(shared_, std::move(slot_), std::move(stream_))
        ->run(std::move(req), std::move(early), remote, false);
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
  SslHttpSession(Shared& shared, ConnectionSlot slot, tcp::socket&& socket, ssl::context& ctx,
                 std::string remote)
      : HttpSession(shared, std::move(slot), std::move(remote)), stream_(std::move(socket), ctx) {}

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      beast::get_lowest_layer(self->stream_).expires_after(self->shared_.options.header_timeout);
      self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return;  // not TLS, or it failed: drop the connection
        self->start_reading();
      });
    });
  }
  beast::ssl_stream<beast::tcp_stream>& stream() { return stream_; }
  bool is_tls() const { return true; }
  void upgrade(Request req, std::string early, const std::string& remote) {
    std::make_shared<SslWebsocketSession>(shared_, std::move(slot_), std::move(stream_))
        ->run(std::move(req), std::move(early), remote, true);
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

// ---------------------------------------------------------------------------------------------
// A connection over a cap: 503 RATE_LIMITED without reading the request, then a lingering
// close like a session's (so the client reads the answer rather than a reset). Refusals in
// progress are few; beyond them, and over TLS, the connection is just closed.

class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  static constexpr std::size_t kMaxInProgress = 64;

  Refusal(Shared& shared, tcp::socket&& socket) : shared_(shared), stream_(std::move(socket)) {
    ++shared_.refusing;
  }
  ~Refusal() { --shared_.refusing; }

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      auto response = self->shared_.app.error_response(503, "RATE_LIMITED", "Too many connections", nullptr);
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

  Shared& shared_;
  beast::tcp_stream stream_;
  Response response_;
  std::array<char, 1024> drain_buffer_{};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Server

struct Server::Impl {
  Impl(App& app, ServerOptions options)
      : shared(app, std::move(options)),
        ioc(static_cast<int>(std::max<std::size_t>(1, shared.options.threads))),
        workers(shared.options.worker_threads ? shared.options.worker_threads : default_worker_threads()),
        acceptor(ioc),
        ssl_ctx(ssl::context::tls_server),
        shutdown_timer(ioc) {
    shared.workers = workers.get_executor();
  }

  // Destroyed in reverse: the workers are joined before the network threads' context goes (the
  // work they finish posts to it), and that context before the state its sessions refer to.
  Shared shared;
  net::io_context ioc;
  net::thread_pool workers;
  tcp::acceptor acceptor;
  ssl::context ssl_ctx;
  bool tls = false;
  std::uint16_t port = 0;
  std::vector<std::thread> threads;
  net::steady_timer shutdown_timer;
  std::atomic<bool> shutting_down{false};
  std::chrono::steady_clock::time_point shutdown_deadline;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::optional<net::signal_set> signals;

  void do_accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        if (!acceptor.is_open()) return;
        // Out of descriptors and the like: try again shortly.
        auto timer = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(50));
        timer->async_wait([this, timer](beast::error_code) {
          if (acceptor.is_open()) do_accept();
        });
        return;
      }
      beast::error_code endpoint_ec;
      auto endpoint = socket.remote_endpoint(endpoint_ec);
      std::string remote = endpoint_ec ? std::string("unknown") : endpoint.address().to_string();
      socket.set_option(tcp::no_delay(true), endpoint_ec);
      auto slot = shared.open_connection(remote);
      if (!slot) {
        if (tls || shared.refusing >= Refusal::kMaxInProgress) {
          socket.close(endpoint_ec);
        } else {
          std::make_shared<Refusal>(shared, std::move(socket))->run();
        }
      } else if (tls) {
        std::make_shared<SslHttpSession>(shared, std::move(slot), std::move(socket), ssl_ctx,
                                         std::move(remote))
            ->run();
      } else {
        std::make_shared<PlainHttpSession>(shared, std::move(slot), std::move(socket), std::move(remote))
            ->run();
      }
      do_accept();
    });
  }

  void begin_shutdown() {
    net::post(ioc, [this] {
      if (shutting_down.exchange(true)) return;
      shared.draining = true;
      shared.app.set_draining(true);
      beast::error_code ec;
      acceptor.close(ec);
      if (signals) signals->cancel(ec);
      shared.app.hub().close_all(1001, "server_shutdown");
      for (auto& session : shared.snapshot()) session->stop();
      work.reset();
      shutdown_deadline = std::chrono::steady_clock::now() + shared.options.shutdown_grace;
      poll_shutdown();
    });
  }

  void poll_shutdown() {
    if (shared.live_count() == 0 || std::chrono::steady_clock::now() >= shutdown_deadline) {
      ioc.stop();
      return;
    }
    shutdown_timer.expires_after(std::chrono::milliseconds(20));
    shutdown_timer.async_wait([this](beast::error_code ec) {
      if (!ec) poll_shutdown();
    });
  }
};

std::size_t default_worker_threads() {
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

Server::Server(App& app, ServerOptions options) : impl_(std::make_unique<Impl>(app, std::move(options))) {}

Server::~Server() {
  if (!impl_->threads.empty()) stop();
}

void Server::listen() {
  auto& o = impl_->shared.options;
  if (o.tls_cert_file || o.tls_key_file) {
    if (!o.tls_cert_file || !o.tls_key_file) throw std::runtime_error("--tls-cert and --tls-key go together");
    impl_->ssl_ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                               ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                               ssl::context::single_dh_use);
    impl_->ssl_ctx.use_certificate_chain_file(*o.tls_cert_file);
    impl_->ssl_ctx.use_private_key_file(*o.tls_key_file, ssl::context::pem);
    impl_->tls = true;
  }
  auto address = net::ip::make_address(o.host);
  tcp::endpoint endpoint(address, o.port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(net::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(net::socket_base::max_listen_connections);
  impl_->port = acceptor.local_endpoint().port();
  impl_->do_accept();
}

std::uint16_t Server::port() const {
  return impl_->port;
}

std::string Server::url() const {
  auto host = impl_->shared.options.host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(impl_->tls ? "https://" : "http://") + host + ":" + std::to_string(impl_->port);
}

void Server::handle_signals() {
  if (impl_->signals) return;
  impl_->signals.emplace(impl_->ioc, SIGINT, SIGTERM);
  impl_->signals->async_wait([this](beast::error_code ec, int) {
    if (!ec) shutdown();
  });
}

void Server::run() {
  auto count = std::max<std::size_t>(1, impl_->shared.options.threads);
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : workers) t.join();
  impl_->workers.join();
}

void Server::start() {
  impl_->work.emplace(net::make_work_guard(impl_->ioc));
  auto count = std::max<std::size_t>(1, impl_->shared.options.threads);
  for (std::size_t i = 0; i < count; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void Server::shutdown() {
  impl_->begin_shutdown();
}

void Server::stop() {
  shutdown();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  impl_->threads.clear();
  // Work that outlived the grace period finishes before the application may go.
  impl_->workers.join();
}

}  // namespace n6::service
