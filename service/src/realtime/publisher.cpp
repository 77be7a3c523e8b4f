/*
 * Turns each realtime publish or close into two deliveries: an event for the relay to other
 * processes, then the same action on this process's hub. deliver is the receiving end. It applies
 * a relayed event to the hub alone, so the event is never relayed again. Relay failures are logged
 * and do not stop local delivery.
 */
#include "realtime/publisher.hpp"

#include <iostream>

#include "common/security.hpp"
#include "realtime/hub.hpp"

namespace n6::service {

std::size_t Publisher::publish_update(const std::string& tenant_id, const std::string& resource_type,
                                      const std::string& required_permission,
                                      const std::optional<std::string>& resource_id,
                                      const std::optional<std::int64_t>& version,
                                      const std::optional<std::string>& only_user) {
  // A single clock reading feeds both the time-based message id and occurredAt, so the two agree.
  const TimeMs now_ms = clock_();
  Json message = {{"kind", "update"},
                  {"messageId", security::uuid_v7(now_ms)},
                  {"occurredAt", iso_time(now_ms)},
                  {"tenantId", tenant_id},
                  {"resourceType", resource_type},
                  {"requiredPermission", required_permission}};
  // resourceId and version are left out entirely when absent, not sent as null.
  if (resource_id) message["resourceId"] = *resource_id;
  if (version) message["version"] = *version;
  // The returned count covers only this process's connections.
  return publish(tenant_id, message, required_permission, only_user);
}

std::size_t Publisher::publish(const std::string& tenant_id, const Json& message,
                               const std::string& required_permission,
                               const std::optional<std::string>& only_user) {
  Json event = {
      {"op", "publish"}, {"tenantId", tenant_id}, {"permission", required_permission}, {"message", message}};
  if (only_user) event["onlyUser"] = *only_user;
  // Relayed before local delivery. A std::exception from the relay is caught in relay(), so the
  // hub call still runs.
  relay(event);
  return hub_.publish(tenant_id, message, required_permission, only_user);
}

void Publisher::close_session(const std::string& session_id, std::uint16_t code, const std::string& reason) {
  relay({{"op", "close_session"}, {"id", session_id}, {"code", code}, {"reason", reason}});
  hub_.close_session(session_id, code, reason);
}

void Publisher::close_user(const std::string& user_id, std::uint16_t code, const std::string& reason) {
  relay({{"op", "close_user"}, {"id", user_id}, {"code", code}, {"reason", reason}});
  hub_.close_user(user_id, code, reason);
}

void Publisher::close_member(const std::string& tenant_id, const std::string& user_id, std::uint16_t code,
                             const std::string& reason) {
  relay(
      {{"op", "close_member"}, {"tenantId", tenant_id}, {"id", user_id}, {"code", code}, {"reason", reason}});
  hub_.close_member(tenant_id, user_id, code, reason);
}

void Publisher::relay(const Json& event) {
  // Without a relay, events stay in this process.
  if (!relay_) return;
  try {
    relay_(event);
  } catch (const std::exception& error) {
    // The local delivery still happens; other processes miss this one hint.
    std::cerr << "n6-clinic-service: realtime relay failed: " << error.what() << std::endl;
  }
}

void Publisher::deliver(const Json& event) {
  // Missing fields take defaults, and an unknown or missing op is ignored.
  const auto op = event.value("op", "");
  if (op == "publish") {
    std::optional<std::string> only_user;
    // onlyUser applies only when it is a string. Otherwise every permitted connection of the
    // tenant gets the message.
    if (event.contains("onlyUser") && event["onlyUser"].is_string())
      only_user = event["onlyUser"].get<std::string>();
    hub_.publish(event.value("tenantId", ""), event.value("message", Json::object()),
                 event.value("permission", ""), only_user);
  } else if (op == "close_session") {
    // Close codes default to 4401, or to 4403 for close_member, when the event has none.
    hub_.close_session(event.value("id", ""), event.value("code", std::uint16_t{4401}),
                       event.value("reason", ""));
  } else if (op == "close_user") {
    hub_.close_user(event.value("id", ""), event.value("code", std::uint16_t{4401}),
                    event.value("reason", ""));
  } else if (op == "close_member") {
    hub_.close_member(event.value("tenantId", ""), event.value("id", ""),
                      event.value("code", std::uint16_t{4403}), event.value("reason", ""));
  }
}

}  // namespace n6::service
