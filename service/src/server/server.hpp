// HTTP/1.1 + WebSocket server (Boost.Beast on Asio), optionally over TLS. Beast is included only
// by the HTTP session, the WebSocket session and the message conversions of server/; the
// listener (server.cpp) uses Asio alone and the connection limits plain C++.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace n6::service {

class App;

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;                    // 0: any free port
  std::optional<std::string> tls_cert_file;  // PEM certificate chain
  std::optional<std::string> tls_key_file;   // PEM private key
  std::size_t threads = 4;                   // network threads
  // Threads for the application's work (handlers, realtime admissions); 0: default_worker_threads().
  std::size_t worker_threads = 0;
  // How long a request may wait for a free worker. One that waited longer is answered 503
  // SERVICE_BUSY with Retry-After instead of being served late, so a backlog clears quickly and
  // what arrives next is served in time. Liveness probes never wait (they are answered on the
  // network threads).
  std::chrono::milliseconds max_queue_wait{2'000};
  // Called on a worker as it takes up a request, before anything else (tests hold workers here).
  std::function<void(std::string_view path)> on_worker_start;
  std::size_t header_limit = 16 * 1024;
  std::chrono::milliseconds header_timeout{10'000};  // first request line and headers
  std::chrono::milliseconds body_timeout{30'000};    // the body once the headers arrived
  std::chrono::milliseconds idle_timeout{60'000};    // keep-alive wait for the next request
  std::chrono::milliseconds shutdown_grace{10'000};  // in-flight work on SIGTERM
  // Connections open at once (HTTP and WebSocket), overall and per client address. One over a
  // cap gets 503 RATE_LIMITED and is closed (over TLS it is only closed). The overall cap is lowered
  // to what the process's descriptor limit leaves room for.
  std::size_t max_connections = 4096;
  std::size_t max_connections_per_address = 256;
  // Realtime: what may wait to be sent to one connection (a client that does not read gets its
  // connection dropped beyond it), and connections per user (the one over closes with 1008).
  std::size_t realtime_queue_messages = 1000;
  std::size_t realtime_queue_bytes = 4 * 1024 * 1024;
  std::size_t realtime_connections_per_user = 16;
};

// max(4, cores).
std::size_t default_worker_threads();

class Server {
 public:
  Server(App& app, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; throws when the address cannot be used or TLS files are bad.
  void listen();
  std::uint16_t port() const;
  // "http://HOST:PORT" or "https://HOST:PORT".
  std::string url() const;
  // Requests waiting for a free worker right now.
  std::size_t waiting_requests() const;

  // SIGTERM and SIGINT start a graceful shutdown (call before announcing the address).
  void handle_signals();
  // Serves on the calling thread plus worker threads until shutdown() has drained.
  void run();
  // Serves on background threads (tests); stop() shuts down gracefully and joins.
  void start();
  void stop();
  // Begins a graceful shutdown: stop accepting, close realtime connections (1001),
  // finish in-flight requests, close idle keep-alive connections.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace n6::service
