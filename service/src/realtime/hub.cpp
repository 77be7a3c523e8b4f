/*
 * Keeps a registry of realtime connections under one mutex, with ids counted up from 1. Every
 * fan-out, close and count goes through collect, which, under the lock, drops entries whose
 * connection is gone and returns strong references to the ones that match. Sending and closing
 * then happen after the lock is released, so a slow client never holds up the registry, and a
 * client cannot be destroyed while it is being used.
 */
#include "realtime/hub.hpp"

namespace n6::service {

std::uint64_t Hub::add(Subscriber subscriber, std::size_t max_per_user) {
  std::lock_guard lock(mutex_);
  std::size_t of_user = 0;
  // Counts the user's live connections across all tenants, not only this one. Expired entries are
  // not counted, though they stay in the map until the next collect.
  for (const auto& [id, s] : subscribers_)
    if (s.user_id == subscriber.user_id && !s.client.expired()) ++of_user;
  // Ids start at 1, so 0 never names a subscriber. For example, with max_per_user 3 and three live
  // connections, a fourth add returns 0.
  if (of_user >= max_per_user) return 0;
  auto id = next_id_++;
  subscribers_.emplace(id, std::move(subscriber));
  return id;
}

void Hub::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Erasing an id that is unknown or already pruned does nothing.
  subscribers_.erase(id);
}

template <typename Pred>
std::vector<std::shared_ptr<RealtimeClient>> Hub::collect(Pred pred) {
  std::vector<std::shared_ptr<RealtimeClient>> out;
  std::lock_guard lock(mutex_);
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    auto client = it->second.client.lock();
    if (!client) {
      it = subscribers_.erase(it);
      continue;
    }
    if (pred(it->second)) out.push_back(std::move(client));
    ++it;
  }
  return out;
}

std::size_t Hub::publish(const std::string& tenant_id, const Json& message,
                         const std::string& required_permission,
                         const std::optional<std::string>& only_user) {
  auto targets = collect([&](const Subscriber& s) {
    return s.tenant_id == tenant_id && s.permissions.count(required_permission) > 0 &&
           (!only_user || s.user_id == *only_user);
  });
  if (targets.empty()) return 0;
  // Serialized once for all targets. Invalid UTF-8 is replaced instead of throwing.
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  for (auto& client : targets) client->send_text(text);  // sent outside the lock
  return targets.size();
}

void Hub::close_session(const std::string& session_id, std::uint16_t code, const std::string& reason) {
  for (auto& client : collect([&](const Subscriber& s) { return s.session_id == session_id; }))
    client->close(code, reason);
}

void Hub::close_user(const std::string& user_id, std::uint16_t code, const std::string& reason) {
  for (auto& client : collect([&](const Subscriber& s) { return s.user_id == user_id; }))
    client->close(code, reason);
}

void Hub::close_member(const std::string& tenant_id, const std::string& user_id, std::uint16_t code,
                       const std::string& reason) {
  for (auto& client :
       collect([&](const Subscriber& s) { return s.tenant_id == tenant_id && s.user_id == user_id; }))
    client->close(code, reason);
}

void Hub::close_all(std::uint16_t code, const std::string& reason) {
  for (auto& client : collect([](const Subscriber&) { return true; })) client->close(code, reason);
}

std::size_t Hub::connection_count(const std::string& tenant_id) {
  // Also prunes dead entries, so only live connections are counted.
  return collect([&](const Subscriber& s) { return s.tenant_id == tenant_id; }).size();
}

}  // namespace n6::service
