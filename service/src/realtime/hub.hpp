// Realtime hub: fans messages out per tenant, only to connections whose user holds
// the message's required permission. Connections are owned by the server; the hub
// keeps weak references.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/common.hpp"

namespace n6::service {

class RealtimeClient {
 public:
  virtual ~RealtimeClient() = default;
  // Queues a text frame; safe to call from any thread.
  virtual void send_text(std::string text) = 0;
  // Sends a close frame with `code`; safe to call from any thread.
  virtual void close(std::uint16_t code, std::string reason) = 0;
};

class Hub {
 public:
  struct Subscriber {
    std::string tenant_id;
    std::string user_id;
    std::string session_id;
    std::set<std::string> permissions;
    std::weak_ptr<RealtimeClient> client;
  };

  // Returns the subscriber's id, or 0 (and adds nothing) when its user has `max_per_user`
  // connections already.
  std::uint64_t add(Subscriber subscriber,
                    std::size_t max_per_user = std::numeric_limits<std::size_t>::max());
  void remove(std::uint64_t id);

  // Sends `message` to the tenant's connections whose permissions include
  // `required_permission` (and, when given, only to that user). Returns how many got it.
  std::size_t publish(const std::string& tenant_id, const Json& message,
                      const std::string& required_permission,
                      const std::optional<std::string>& only_user = std::nullopt);

  void close_session(const std::string& session_id, std::uint16_t code, const std::string& reason);
  void close_user(const std::string& user_id, std::uint16_t code, const std::string& reason);
  // The user's connections to one tenant (a membership that ended).
  void close_member(const std::string& tenant_id, const std::string& user_id, std::uint16_t code,
                    const std::string& reason);
  void close_all(std::uint16_t code, const std::string& reason);
  std::size_t connection_count(const std::string& tenant_id);

 private:
  template <typename Pred>
  std::vector<std::shared_ptr<RealtimeClient>> collect(Pred pred);

  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, Subscriber> subscribers_;
};

}  // namespace n6::service
