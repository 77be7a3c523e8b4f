/*
 * Caps open connections overall and per client address, and sizes those caps from the process's
 * descriptor limit. ConnectionLimits::open counts a connection under the mutex and returns a
 * ConnectionSlot pointing back at it. The slot's destructor calls close, which undoes both counts,
 * so a connection stays counted exactly while a non-empty slot for it lives. Moving a slot hands
 * that duty on and leaves the source empty.
 */
#include "server/connection_limits.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace n6::service::server {

std::size_t descriptor_room() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::size_t>::max();
  constexpr rlim_t reserve = 128;
  // Above 256 it keeps 128 back, otherwise half: a limit of 1024 gives 896 and 200 gives 100. A
  // limit of 0 still yields 1 below.
  auto room = limit.rlim_cur > 2 * reserve ? limit.rlim_cur - reserve : limit.rlim_cur / 2;
  return static_cast<std::size_t>(std::max<rlim_t>(1, room));
}

std::uint64_t raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

ConnectionSlot::ConnectionSlot(ConnectionLimits* limits, std::string address)
    : limits_(limits), address_(std::move(address)) {}

ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept
    : limits_(std::exchange(other.limits_, nullptr)), address_(std::move(other.address_)) {}

ConnectionSlot::~ConnectionSlot() {
  if (limits_) limits_->close(address_);
}

ConnectionLimits::ConnectionLimits(std::size_t max_connections, std::size_t max_per_address)
    : max_connections_(max_connections), max_per_address_(max_per_address) {}

ConnectionSlot ConnectionLimits::open(const std::string& address) {
  std::lock_guard lock(mutex_);
  if (open_connections_ >= max_connections_) return {};
  auto& from_address = open_per_address_[address];
  if (from_address >= max_per_address_) {
    // A per-address cap of 0 refuses every connection. Erasing the entry the lookup just made
    // keeps refused addresses from piling up in the map.
    if (from_address == 0) open_per_address_.erase(address);
    return {};
  }
  ++from_address;
  ++open_connections_;
  return ConnectionSlot(this, address);
}

void ConnectionLimits::close(const std::string& address) {
  std::lock_guard lock(mutex_);
  --open_connections_;
  auto it = open_per_address_.find(address);
  if (it != open_per_address_.end() && --it->second == 0) open_per_address_.erase(it);
}

}  // namespace n6::service::server
