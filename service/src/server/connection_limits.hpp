// How many connections may be open at once, overall and per client address. A connection holds a
// slot while it is open; one that gets no slot is refused. No Beast or Asio here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace n6::service::server {

// How many connections the descriptor limit leaves room for, keeping some descriptors for
// the database (three files per SQLite connection), the listener and refusals in progress.
std::size_t descriptor_room();

// Raises the process's soft descriptor limit to its hard one (a default system starts services
// at 1024, which caps the connections near 900 while the hard limit allows far more). Returns
// the soft limit in force afterwards; a hard limit of "unlimited" or a refusal leaves it as it was.
std::uint64_t raise_descriptor_limit();

class ConnectionLimits;

// A connection's place under the connection caps, given back when the connection ends
// (it moves from the HTTP session to the WebSocket session on an upgrade).
class ConnectionSlot {
 public:
  ConnectionSlot() = default;
  ConnectionSlot(ConnectionSlot&& other) noexcept;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot();
  explicit operator bool() const { return limits_ != nullptr; }

 private:
  friend class ConnectionLimits;
  ConnectionSlot(ConnectionLimits* limits, std::string address);

  ConnectionLimits* limits_ = nullptr;
  std::string address_;
};

class ConnectionLimits {
 public:
  ConnectionLimits(std::size_t max_connections, std::size_t max_per_address);
  ConnectionLimits(const ConnectionLimits&) = delete;
  ConnectionLimits& operator=(const ConnectionLimits&) = delete;

  // A slot for a new connection from `address`, or an empty one when a cap is reached.
  ConnectionSlot open(const std::string& address);

 private:
  friend class ConnectionSlot;
  void close(const std::string& address);

  const std::size_t max_connections_;
  const std::size_t max_per_address_;
  std::mutex mutex_;
  std::size_t open_connections_ = 0;
  std::unordered_map<std::string, std::size_t> open_per_address_;
};

}  // namespace n6::service::server
