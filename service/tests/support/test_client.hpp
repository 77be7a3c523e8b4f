// Test-side HTTP, WebSocket and TLS helpers (Beast lives only in test_client.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace n6::test {

using Json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
  int status = 0;
  Headers headers;  // names lower-cased, in order
  std::string body;

  std::optional<std::string> header(const std::string& lower_name) const;
  std::vector<std::string> all(const std::string& lower_name) const;
  Json json() const;
  // Value of a cookie set by this response (Set-Cookie), with its attributes.
  std::optional<std::string> set_cookie(const std::string& name) const;
  std::optional<std::string> cookie_value(const std::string& name) const;
};

struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  bool tls = false;
  std::string ca_file;  // trust anchor when tls
  // Source address of the client's connections (e.g. "127.0.0.2"; all of 127.0.0.0/8 reaches
  // loopback); empty lets the system choose.
  std::string local_address;
};

// One keep-alive HTTP/1.1 connection.
class HttpConnection {
 public:
  explicit HttpConnection(const Endpoint& endpoint);
  ~HttpConnection();
  Response request(const std::string& method, const std::string& target, const Headers& headers = {},
                   const std::string& body = {});
  // Sends raw bytes and reads one response (status 0 when the server closed without one).
  Response raw(const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when the server closed the connection (read returns end of stream).
  bool closed_by_server(std::chrono::milliseconds timeout);
  // The client end's port.
  std::uint16_t local_port() const;
  // Sends raw bytes without waiting for an answer; false when the write failed.
  bool send(const std::string& bytes);
  // Reads one response (status 0 when none arrived in time or the server closed).
  Response read_response(std::chrono::milliseconds timeout);
  // Reads exactly `count` raw bytes after what was parsed so far (fewer when the server
  // closed or the time ran out).
  std::string read_bytes(std::size_t count, std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

Response http(const Endpoint& endpoint, const std::string& method, const std::string& target,
              const Headers& headers = {}, const std::string& body = {});

class WsConnection {
 public:
  // Performs the handshake; throws std::runtime_error when it fails.
  WsConnection(const Endpoint& endpoint, const std::string& target, const Headers& headers);
  ~WsConnection();
  // Next text message, or nothing when none arrived in time or the channel closed.
  std::optional<std::string> read(std::chrono::milliseconds timeout);
  // Close code and reason received from the server (0 and empty while open).
  int close_code() const;
  std::string close_reason() const;
  bool closed() const;
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes a self-signed certificate for 127.0.0.1/localhost and its key (PEM).
std::pair<std::filesystem::path, std::filesystem::path> write_self_signed_cert(
    const std::filesystem::path& dir);

}  // namespace n6::test
