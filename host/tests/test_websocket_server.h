#pragma once
// A WebSocket server on 127.0.0.1 for realtime tests, plain or TLS. Each connection runs the test's
// script on its own thread with a WebSocketPeer, the server's end of that connection. Beast stays in
// test_websocket_server.cpp (the test support library), out of every test that uses it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_certificates.h"
#include "test_gate.h"

namespace n6::host::testing {

struct Handshake {
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

// The server's end of one accepted connection. Failures (the client has gone) are ignored: the
// test looks at what the client saw.
class WebSocketPeer {
 public:
  virtual ~WebSocketPeer() = default;
  virtual void send_text(const std::string& text) = 0;
  virtual void send_binary(const std::string& bytes) = 0;
  virtual void ping(const std::string& data) = 0;
  // Sends a close frame (with or without a code) and waits for the client's answer.
  virtual void close(std::optional<std::pair<int, std::string>> code) = 0;
  // Ends the TCP connection without a close frame.
  virtual void drop() = 0;
  // Reads until the client goes away.
  virtual void wait_until_client_leaves() = 0;
  // Reads the client's next frame off the wire, beside the stream (short frames only):
  // opcode and unmasked payload.
  virtual std::pair<int, std::string> read_raw_frame() = 0;
};

struct WebSocketServerOptions {
  std::optional<IssuedCertificate> tls = std::nullopt;  // serve wss with this certificate
  unsigned refuse_with = 0;                             // answer the upgrade with this status instead
};

class TestWebSocketServer {
 public:
  using Script = std::function<void(WebSocketPeer&)>;

  TestWebSocketServer(WebSocketServerOptions options, Script script);
  ~TestWebSocketServer();
  TestWebSocketServer(TestWebSocketServer&&) noexcept;
  TestWebSocketServer& operator=(TestWebSocketServer&&) = delete;

  // The API origin a host would be configured with ("http://127.0.0.1:PORT" or https).
  std::string origin() const;
  std::vector<Handshake> handshakes() const;
  // Connections whose script has finished and whose socket is closed.
  std::size_t finished() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace n6::host::testing
