// Publishing to realtime connections: the message shapes (`update`, `notification`) and the
// closing of a session's or user's connections. Messages reach this process's hub at once;
// with a relay (PostgreSQL LISTEN/NOTIFY) they also reach the other processes on the database.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/common.hpp"

namespace n6::service {

class Hub;

class Publisher {
 public:
  // A relay hands one event to the other processes: {"op":
  // "publish"|"close_session"|"close_user"|"close_member", …}.
  using Relay = std::function<void(const Json& event)>;

  Publisher(Hub& hub, std::function<TimeMs()> clock) : hub_(hub), clock_(std::move(clock)) {}
  void set_relay(Relay relay) { relay_ = std::move(relay); }

  // An `update` of `resource_type` for the tenant's connections holding `required_permission`
  // (and, when given, only that user's). Returns how many connections of this process got it.
  std::size_t publish_update(const std::string& tenant_id, const std::string& resource_type,
                             const std::string& required_permission,
                             const std::optional<std::string>& resource_id = std::nullopt,
                             const std::optional<std::int64_t>& version = std::nullopt,
                             const std::optional<std::string>& only_user = std::nullopt);
  // Any message to the tenant's connections holding `required_permission`.
  std::size_t publish(const std::string& tenant_id, const Json& message,
                      const std::string& required_permission,
                      const std::optional<std::string>& only_user = std::nullopt);
  void close_session(const std::string& session_id, std::uint16_t code, const std::string& reason);
  void close_user(const std::string& user_id, std::uint16_t code, const std::string& reason);
  void close_member(const std::string& tenant_id, const std::string& user_id, std::uint16_t code,
                    const std::string& reason);

  // An event relayed from another process: delivered to this process's hub only.
  void deliver(const Json& event);

 private:
  void relay(const Json& event);
  Hub& hub_;
  std::function<TimeMs()> clock_;
  Relay relay_;
};

}  // namespace n6::service
