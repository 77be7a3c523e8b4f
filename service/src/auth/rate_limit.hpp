// A sliding-window counter of events per key (sign-in failures per account and address,
// per address, overall).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/common.hpp"

namespace n6::service {

class RateLimiter {
 public:
  RateLimiter(std::size_t limit, TimeMs window_ms) : limit_(limit), window_ms_(window_ms) {}

  // True when `key` has reached the limit within the window ending at `now`.
  bool blocked(const std::string& key, TimeMs now);
  // Records one event; returns true when the key is now at or over the limit.
  bool record(const std::string& key, TimeMs now);
  // Records one event unless blocked; returns false when blocked.
  bool try_acquire(const std::string& key, TimeMs now);
  void reset(const std::string& key);
  // Events of `key` within the window ending at `now`.
  std::size_t count(const std::string& key, TimeMs now);
  // Seconds until the oldest event leaves the window (at least 1).
  std::int64_t retry_after_seconds(const std::string& key, TimeMs now);

 private:
  void prune(std::deque<TimeMs>& events, TimeMs now) const;
  void maybe_sweep(TimeMs now);

  std::size_t limit_;
  TimeMs window_ms_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<TimeMs>> events_;
  TimeMs last_sweep_ = 0;
};

}  // namespace n6::service
