/*
 * Counts events per key in a sliding window: each key maps to a deque of timestamps in the order
 * recorded, all behind one mutex, and every method prunes a key's expired timestamps before
 * answering. Only record and try_acquire create keys, and only they run the periodic sweep that
 * erases keys left empty.
 */
#include "auth/rate_limit.hpp"

namespace n6::service {

// An event exactly one window old is dropped: with a 60000 ms window at now 100000, an event at
// 40000 goes and one at 40001 stays.
void RateLimiter::prune(std::deque<TimeMs>& events, TimeMs now) const {
  while (!events.empty() && events.front() <= now - window_ms_) events.pop_front();
}

void RateLimiter::maybe_sweep(TimeMs now) {
  // The sweep runs at most once per window length.
  if (now - last_sweep_ < window_ms_) return;
  last_sweep_ = now;
  for (auto it = events_.begin(); it != events_.end();) {
    prune(it->second, now);
    it = it->second.empty() ? events_.erase(it) : std::next(it);
  }
}

bool RateLimiter::blocked(const std::string& key, TimeMs now) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(key);
  if (it == events_.end()) return false;
  prune(it->second, now);
  return it->second.size() >= limit_;
}

bool RateLimiter::record(const std::string& key, TimeMs now) {
  std::lock_guard lock(mutex_);
  maybe_sweep(now);
  auto& events = events_[key];
  prune(events, now);
  events.push_back(now);
  return events.size() >= limit_;
}

bool RateLimiter::try_acquire(const std::string& key, TimeMs now) {
  std::lock_guard lock(mutex_);
  maybe_sweep(now);
  auto& events = events_[key];
  prune(events, now);
  if (events.size() >= limit_) return false;
  events.push_back(now);
  return true;
}

std::size_t RateLimiter::count(const std::string& key, TimeMs now) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(key);
  if (it == events_.end()) return 0;
  prune(it->second, now);
  return it->second.size();
}

void RateLimiter::reset(const std::string& key) {
  std::lock_guard lock(mutex_);
  events_.erase(key);
}

std::int64_t RateLimiter::retry_after_seconds(const std::string& key, TimeMs now) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(key);
  if (it == events_.end() || it->second.empty()) return 1;
  // The front is not pruned here, so an expired one gives a wait at or below zero and the floor of
  // 1 applies; 1500 ms left rounds up to 2 s.
  TimeMs wait = it->second.front() + window_ms_ - now;
  return wait <= 1000 ? 1 : (wait + 999) / 1000;
}

}  // namespace n6::service
