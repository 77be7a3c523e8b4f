#include "server/websocket_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "app/app.hpp"

namespace n6::service::server {

namespace websocket = beast::websocket;

namespace {

// WebSocket sessions (plain and TLS), CRTP like Beast's "flex" examples.

template <class Derived>
class WebsocketSession : public RealtimeClient, public Stoppable {
 public:
  WebsocketSession(ServerState& state, ConnectionSlot slot) : state_(state), slot_(std::move(slot)) {}
  ~WebsocketSession() override {
    if (hub_id_) state_.app.hub().remove(hub_id_);
    if (enrolled_) state_.live.leave(enrolled_);
  }

  Derived& derived() { return static_cast<Derived&>(*this); }

  // `early` is what the client sent after the upgrade request, read along with it: often the
  // first frame.
  void run(Request req, std::string early, std::string remote, bool tls) {
    executor_ = derived().ws().get_executor();
    enrolled_ = state_.live.enroll(derived().shared_from_this());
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
    net::post(state_.workers, [self = derived().shared_from_this(), plain = std::move(plain)] {
      RealtimeAdmission admission;
      try {
        admission = self->state_.app.admit_realtime(*plain);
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
    if (messages > state_.options.realtime_queue_messages || bytes > state_.options.realtime_queue_bytes) {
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
        state_.app.hub().add(Hub::Subscriber{admission_.tenant_id, admission_.user_id, admission_.session_id,
                                             std::move(permissions), derived().shared_from_this()},
                             state_.options.realtime_connections_per_user);
    if (!hub_id_) {
      begin_close(1008, "too_many_connections");
      return;
    }
    if (state_.draining) begin_close(1001, "server_shutdown");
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
    if (hub_id_) state_.app.hub().remove(std::exchange(hub_id_, 0));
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

  ServerState& state_;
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
  PlainWebsocketSession(ServerState& state, ConnectionSlot slot, beast::tcp_stream&& stream)
      : WebsocketSession(state, std::move(slot)), ws_(std::move(stream)) {}
  websocket::stream<beast::tcp_stream>& ws() { return ws_; }

 private:
  websocket::stream<beast::tcp_stream> ws_;
};

class SslWebsocketSession : public WebsocketSession<SslWebsocketSession>,
                            public std::enable_shared_from_this<SslWebsocketSession> {
 public:
  SslWebsocketSession(ServerState& state, ConnectionSlot slot, beast::ssl_stream<beast::tcp_stream>&& stream)
      : WebsocketSession(state, std::move(slot)), ws_(std::move(stream)) {}
  websocket::stream<beast::ssl_stream<beast::tcp_stream>>& ws() { return ws_; }

 private:
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
};

}  // namespace

void start_websocket_session(ServerState& state, ConnectionSlot slot, beast::tcp_stream&& stream, Request req,
                             std::string early, const std::string& remote) {
  std::make_shared<PlainWebsocketSession>(state, std::move(slot), std::move(stream))
      ->run(std::move(req), std::move(early), remote, false);
}

void start_websocket_session(ServerState& state, ConnectionSlot slot,
                             beast::ssl_stream<beast::tcp_stream>&& stream, Request req, std::string early,
                             const std::string& remote) {
  std::make_shared<SslWebsocketSession>(state, std::move(slot), std::move(stream))
      ->run(std::move(req), std::move(early), remote, true);
}

}  // namespace n6::service::server
