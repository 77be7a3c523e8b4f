/*
 * Gives integration tests blocking HTTP/1.1 and WebSocket clients, optionally over TLS, plus a
 * writer for a self-signed certificate. Each connection owns its own io_context, and every network
 * step goes through run_op: it starts one asynchronous Beast operation, runs the context up to a
 * deadline, and on expiry cancels the socket and drains the context before reporting a timeout. A
 * connection first binds an optional source address, then connects, then does a TLS handshake when
 * the endpoint asks for TLS. WebSocket connections then also do the upgrade handshake. HTTP
 * answers are flattened into Response, whose headers keep their order under lower-cased names.
 * Parsed reads and read_bytes share one read buffer.
 */
#include "support/test_client.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace n6::test {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

std::string lower(std::string text) {
  // Each byte goes through unsigned char so that bytes above 127 never reach std::tolower as
  // negative values.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Runs one asynchronous operation on `ioc` with a deadline; cancels `cancel` on expiry.
template <class Start, class Cancel>
beast::error_code run_op(net::io_context& ioc, std::chrono::milliseconds timeout, Start start,
                         Cancel cancel) {
  // would_block is only the value before completion; the handler overwrites it, and a timeout
  // returns its own code instead.
  beast::error_code result = net::error::would_block;
  bool done = false;
  // The handler accepts and ignores any extra completion arguments, such as a byte count, so one
  // lambda serves connect, handshake, read and write.
  start([&](beast::error_code ec, auto&&...) {
    result = ec;
    done = true;
  });
  // A context that ran out of work stays stopped, so without restart the run_for call would return
  // at once and every operation would time out.
  ioc.restart();
  ioc.run_for(timeout);
  if (!done) {
    // After cancel, the handler still runs with an aborted error; running the context until idle
    // lets it finish while `result` and `done` still exist.
    cancel();
    ioc.restart();
    ioc.run();
    return beast::error::timeout;
  }
  return result;
}

// Binds the socket to the endpoint's source address, when it names one, before connecting.
void bind_local(tcp::socket& socket, const Endpoint& endpoint, const tcp::endpoint& to) {
  if (endpoint.local_address.empty()) return;
  // The socket is opened with the destination's protocol so that the bound source address and the
  // target are the same IP family.
  socket.open(to.protocol());
  // Port 0 lets the system pick the source port; only the address is fixed.
  socket.bind(tcp::endpoint(net::ip::make_address(endpoint.local_address), 0));
}

std::unique_ptr<ssl::context> client_context(const Endpoint& endpoint) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
  // With a CA file, the server's certificate must chain to it. Without one, the peer is not
  // verified at all.
  if (!endpoint.ca_file.empty()) {
    ctx->load_verify_file(endpoint.ca_file);
    ctx->set_verify_mode(ssl::verify_peer);
  } else {
    ctx->set_verify_mode(ssl::verify_none);
  }
  return ctx;
}

// Every header field is copied under a lower-cased name in arrival order, so repeated fields such
// as Set-Cookie stay separate entries.
Response convert(bhttp::response<bhttp::string_body>& res) {
  Response out;
  out.status = static_cast<int>(res.result_int());
  for (const auto& field : res)
    out.headers.emplace_back(lower(std::string(field.name_string())), std::string(field.value()));
  out.body = res.body();
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<std::string> Response::header(const std::string& lower_name) const {
  // The first match wins. The name must already be lower-case, because the stored names are.
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return std::nullopt;
}

std::vector<std::string> Response::all(const std::string& lower_name) const {
  std::vector<std::string> out;
  for (const auto& [name, value] : headers)
    if (name == lower_name) out.push_back(value);
  return out;
}

Json Response::json() const {
  // Parsing runs with exceptions off, and a discarded value marks invalid JSON. The error message
  // carries the whole body.
  auto value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) throw std::runtime_error("response is not JSON: " + body);
  return value;
}

std::optional<std::string> Response::set_cookie(const std::string& name) const {
  // rfind at position 0 is a prefix test. Matching "name=" keeps "sid" from matching a line that
  // starts with "sid2=".
  for (const auto& line : all("set-cookie"))
    if (line.rfind(name + "=", 0) == 0) return line;
  return std::nullopt;
}

std::optional<std::string> Response::cookie_value(const std::string& name) const {
  auto line = set_cookie(name);
  if (!line) return std::nullopt;
  // The value runs from just after "name=" to the first ';', or to the end of the line. For
  // example, "sid=abc; Path=/" with name "sid" gives start 4, end 7, and substr(4, 3) = "abc".
  auto start = name.size() + 1;
  auto end = line->find(';');
  return line->substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// ---------------------------------------------------------------------------------------------

struct HttpConnection::Impl {
  net::io_context ioc;
  // The SSL context is declared before the streams, so it is destroyed after the stream that
  // refers to it.
  std::unique_ptr<ssl::context> ctx;
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> secure;
  // The buffer outlives single reads. Bytes that arrive past one response stay there for the next
  // parse or for read_bytes.
  beast::flat_buffer buffer;
  Endpoint endpoint;

  // Connect, cancel and close work on the TCP layer, whether or not TLS sits above it. Exactly one
  // of `plain` and `secure` is engaged after connect.
  beast::tcp_stream& lowest() { return plain ? *plain : beast::get_lowest_layer(*secure); }

  template <class F>
  auto with_stream(F&& f) {
    if (plain) return f(*plain);
    return f(*secure);
  }

  void connect() {
    // make_address accepts only a literal IP, so a host name such as "localhost" throws here.
    tcp::endpoint ep(net::ip::make_address(endpoint.host), endpoint.port);
    if (endpoint.tls) {
      ctx = client_context(endpoint);
      secure.emplace(ioc, *ctx);
    } else {
      plain.emplace(ioc);
    }
    bind_local(lowest().socket(), endpoint, ep);
    auto ec = run_op(
        ioc, std::chrono::seconds(10), [&](auto handler) { lowest().async_connect(ep, handler); },
        [&] { lowest().cancel(); });
    if (ec) throw std::runtime_error("connect failed: " + ec.message());
    if (secure) {
      ec = run_op(
          ioc, std::chrono::seconds(10),
          [&](auto handler) { secure->async_handshake(ssl::stream_base::client, handler); },
          [&] { lowest().cancel(); });
      if (ec) throw std::runtime_error("TLS handshake failed: " + ec.message());
    }
  }

  Response read_response(std::chrono::milliseconds timeout) {
    bhttp::response_parser<bhttp::string_body> parser;
    // Bodies up to 64 MiB are accepted before the parser reports an error.
    parser.body_limit(64 * 1024 * 1024);
    auto ec = run_op(
        ioc, timeout,
        [&](auto handler) { with_stream([&](auto& s) { bhttp::async_read(s, buffer, parser, handler); }); },
        [&] { lowest().cancel(); });
    // Any failure, including a timeout or the server closing the connection, gives a Response with
    // status 0, which callers read as "no response".
    if (ec) return Response{};
    auto res = parser.release();
    return convert(res);
  }
};

HttpConnection::HttpConnection(const Endpoint& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->endpoint = endpoint;
  impl_->connect();
}

// Closing with an error code keeps the destructor from throwing. No TLS shutdown is sent.
HttpConnection::~HttpConnection() {
  beast::error_code ec;
  impl_->lowest().socket().close(ec);
}

Response HttpConnection::request(const std::string& method, const std::string& target, const Headers& headers,
                                 const std::string& body) {
  // The value 11 selects HTTP/1.1. A method Beast does not know maps to its unknown verb.
  bhttp::request<bhttp::string_body> req{bhttp::string_to_verb(method), target, 11};
  req.set(bhttp::field::host, impl_->endpoint.host + ":" + std::to_string(impl_->endpoint.port));
  for (const auto& [name, value] : headers) req.insert(name, value);
  req.body() = body;
  // Content-Length is set for any body and for every method other than GET and HEAD. An empty POST
  // therefore sends "Content-Length: 0", while a bodiless GET sends none.
  if (!body.empty() || (method != "GET" && method != "HEAD")) req.prepare_payload();
  req.keep_alive(true);
  auto ec = run_op(
      impl_->ioc, std::chrono::seconds(30),
      [&](auto handler) { impl_->with_stream([&](auto& s) { bhttp::async_write(s, req, handler); }); },
      [&] { impl_->lowest().cancel(); });
  if (ec) throw std::runtime_error("write failed: " + ec.message());
  if (method == "HEAD") {
    // A HEAD answer may announce a Content-Length but carries no body. skip(true) stops the parser
    // from waiting for those bytes.
    bhttp::response_parser<bhttp::string_body> parser;
    parser.skip(true);
    auto rec = run_op(
        impl_->ioc, std::chrono::seconds(30),
        [&](auto handler) {
          impl_->with_stream([&](auto& s) { bhttp::async_read(s, impl_->buffer, parser, handler); });
        },
        [&] { impl_->lowest().cancel(); });
    // Unlike the other path, a failed HEAD read throws with the underlying error instead of
    // returning status 0.
    if (rec) throw std::runtime_error("read failed: " + rec.message());
    auto res = parser.release();
    return convert(res);
  }
  auto response = impl_->read_response(std::chrono::seconds(30));
  if (response.status == 0) throw std::runtime_error("no response to " + method + " " + target);
  return response;
}

Response HttpConnection::raw(const std::string& bytes, std::chrono::milliseconds timeout) {
  // If the write fails, nothing is read and status 0 comes back.
  if (!send(bytes)) return Response{};
  return impl_->read_response(timeout);
}

bool HttpConnection::closed_by_server(std::chrono::milliseconds timeout) {
  char byte = 0;
  auto ec = run_op(
      impl_->ioc, timeout,
      [&](auto handler) {
        impl_->with_stream([&](auto& s) { s.async_read_some(net::buffer(&byte, 1), handler); });
      },
      [&] { impl_->lowest().cancel(); });
  // Any error other than the deadline, such as end of stream or a reset, counts as closed. A byte
  // that does arrive is discarded, and the result is false.
  return ec && ec != beast::error::timeout;
}

std::uint16_t HttpConnection::local_port() const {
  beast::error_code ec;
  // On error the default endpoint comes back, so the port is 0.
  return impl_->lowest().socket().local_endpoint(ec).port();
}

bool HttpConnection::send(const std::string& bytes) {
  auto ec = run_op(
      impl_->ioc, std::chrono::seconds(30),
      [&](auto handler) {
        impl_->with_stream([&](auto& s) { net::async_write(s, net::buffer(bytes), handler); });
      },
      [&] { impl_->lowest().cancel(); });
  return !ec;
}

Response HttpConnection::read_response(std::chrono::milliseconds timeout) {
  return impl_->read_response(timeout);
}

std::string HttpConnection::read_bytes(std::size_t count, std::chrono::milliseconds timeout) {
  auto& d = *impl_;
  // Bytes already buffered from earlier parses are served first, and only the shortfall is read.
  // For example, with 3 bytes buffered and a count of 10, the code waits for 7 more.
  if (d.buffer.size() < count) {
    auto missing = count - d.buffer.size();
    run_op(
        d.ioc, timeout,
        [&](auto handler) {
          d.with_stream([&](auto& s) {
            // The wrapper commits what arrived before passing the error on, so a partial read
            // after a close or timeout is still returned.
            net::async_read(s, d.buffer.prepare(missing), [&, handler](beast::error_code ec, std::size_t n) {
              d.buffer.commit(n);
              handler(ec);
            });
          });
        },
        [&] { d.lowest().cancel(); });
  }
  auto available = std::min(count, d.buffer.size());
  // flat_buffer keeps its data contiguous, so a single pointer and length cover all of it.
  std::string out(static_cast<const char*>(d.buffer.data().data()), available);
  d.buffer.consume(available);
  return out;
}

Response http(const Endpoint& endpoint, const std::string& method, const std::string& target,
              const Headers& headers, const std::string& body) {
  // This makes a one-shot connection that closes when it leaves scope.
  HttpConnection connection(endpoint);
  return connection.request(method, target, headers, body);
}

// ---------------------------------------------------------------------------------------------

struct WsConnection::Impl {
  net::io_context ioc;
  std::unique_ptr<ssl::context> ctx;
  std::optional<websocket::stream<beast::tcp_stream>> plain;
  std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> secure;
  beast::flat_buffer buffer;
  // The close code and reason are filled in only when a read fails. `closed` is set after a
  // timeout, a failed read, or close().
  int close_code = 0;
  std::string close_reason;
  bool closed = false;

  beast::tcp_stream& lowest() { return plain ? plain->next_layer() : beast::get_lowest_layer(*secure); }
  template <class F>
  auto with_ws(F&& f) {
    if (plain) return f(*plain);
    return f(*secure);
  }
};

WsConnection::WsConnection(const Endpoint& endpoint, const std::string& target, const Headers& headers)
    : impl_(std::make_unique<Impl>()) {
  auto& d = *impl_;
  tcp::endpoint ep(net::ip::make_address(endpoint.host), endpoint.port);
  if (endpoint.tls) {
    d.ctx = client_context(endpoint);
    d.secure.emplace(d.ioc, *d.ctx);
  } else {
    d.plain.emplace(d.ioc);
  }
  bind_local(d.lowest().socket(), endpoint, ep);
  auto ec = run_op(
      d.ioc, std::chrono::seconds(10), [&](auto handler) { d.lowest().async_connect(ep, handler); },
      [&] { d.lowest().cancel(); });
  if (ec) throw std::runtime_error("connect failed: " + ec.message());
  if (d.secure) {
    ec = run_op(
        d.ioc, std::chrono::seconds(10),
        [&](auto handler) { d.secure->next_layer().async_handshake(ssl::stream_base::client, handler); },
        [&] { d.lowest().cancel(); });
    if (ec) throw std::runtime_error("TLS handshake failed: " + ec.message());
  }
  d.with_ws([&](auto& ws) {
    // The headers are captured by value because the stream keeps the decorator. set() replaces
    // fields, so for a repeated name the last value wins.
    ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      for (const auto& [name, value] : headers) req.set(name, value);
    }));
  });
  const std::string host = endpoint.host + ":" + std::to_string(endpoint.port);
  ec = run_op(
      d.ioc, std::chrono::seconds(10),
      [&](auto handler) { d.with_ws([&](auto& ws) { ws.async_handshake(host, target, handler); }); },
      [&] { d.lowest().cancel(); });
  if (ec) throw std::runtime_error("websocket handshake failed: " + ec.message());
  // This clears any expiry on the TCP layer, so later reads are bounded only by the deadlines that
  // run_op applies.
  d.lowest().expires_never();
}

WsConnection::~WsConnection() {
  beast::error_code ec;
  impl_->lowest().socket().close(ec);
}

std::optional<std::string> WsConnection::read(std::chrono::milliseconds timeout) {
  auto& d = *impl_;
  // Once closed, the method returns nothing without touching the socket.
  if (d.closed) return std::nullopt;
  auto ec = run_op(
      d.ioc, timeout, [&](auto handler) { d.with_ws([&](auto& ws) { ws.async_read(d.buffer, handler); }); },
      [&] { d.lowest().cancel(); });
  if (ec == beast::error::timeout) {
    // A cancelled read leaves a Beast websocket stream unusable; reconnecting is the caller's job.
    d.closed = true;
    return std::nullopt;
  }
  if (ec) {
    d.closed = true;
    d.with_ws([&](auto& ws) {
      d.close_code = ws.reason().code;
      d.close_reason = std::string(ws.reason().reason.data(), ws.reason().reason.size());
    });
    return std::nullopt;
  }
  // The whole buffer becomes one message, text or binary, and is then emptied so the next read
  // starts fresh.
  std::string text = beast::buffers_to_string(d.buffer.data());
  d.buffer.consume(d.buffer.size());
  return text;
}

int WsConnection::close_code() const {
  return impl_->close_code;
}
std::string WsConnection::close_reason() const {
  return impl_->close_reason;
}
bool WsConnection::closed() const {
  return impl_->closed;
}

void WsConnection::close() {
  auto& d = *impl_;
  if (d.closed) return;
  run_op(
      d.ioc, std::chrono::seconds(5),
      [&](auto handler) {
        d.with_ws([&](auto& ws) { ws.async_close(websocket::close_code::normal, handler); });
      },
      [&] { d.lowest().cancel(); });
  // The connection is marked closed whatever the close exchange returned, including a timeout.
  d.closed = true;
}

// ---------------------------------------------------------------------------------------------

std::pair<std::filesystem::path, std::filesystem::path> write_self_signed_cert(
    const std::filesystem::path& dir) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("key generation failed");
  X509* cert = X509_new();
  // Version 2 is X.509 v3, which the extensions below need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The certificate is valid from one hour in the past to thirty days ahead, which tolerates small
  // clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                             -1, -1, 0);
  // The issuer equals the subject, which makes the certificate self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext =
          X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // CA:TRUE lets the same certificate serve as the trust anchor that clients load as their CA
  // file.
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:TRUE")) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  auto cert_path = dir / "cert.pem";
  auto key_path = dir / "key.pem";
  FILE* f = std::fopen(cert_path.c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
  f = std::fopen(key_path.c_str(), "w");
  // The key is written without a cipher, so the server can load it with no passphrase.
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  return {cert_path, key_path};
}

}  // namespace n6::test
