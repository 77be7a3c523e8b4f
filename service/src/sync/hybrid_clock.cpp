/*
 * Reads, writes, orders and bounds hybrid-clock stamps. parse_hlc accepts only four
 * colon-separated parts: a 15-digit time, an 8-digit counter and two non-empty ids, which it
 * lowercases. format_hlc writes the same zero-padded layout. compare_hlc gives the field-by-field
 * order in which stamps sort. stamp_from_time builds a stamp from a creation time alone, and
 * clamp_to_service_time pulls a stamp that runs too far ahead back to the service's time.
 */
#include "sync/hybrid_clock.hpp"

#include <cstdio>
#include <vector>

namespace n6::service::sync {

namespace {

// Exactly `count` ASCII digits pass; a sign, a space or a shorter field fails.
std::optional<std::int64_t> fixed_digits(std::string_view text, std::size_t count) {
  if (text.size() != count) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<HlcStamp> parse_hlc(std::string_view text) {
  if (text.empty() || text.size() > 160) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = text.find(':', start);
    // For the last part `colon` is npos, and substr with npos as its length takes the rest of the
    // text.
    parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // An id that holds a colon makes more than four parts and is refused.
  if (parts.size() != 4 || parts[2].empty() || parts[3].empty()) return std::nullopt;
  auto physical = fixed_digits(parts[0], 15);
  auto logical = fixed_digits(parts[1], 8);
  if (!physical || !logical) return std::nullopt;
  return HlcStamp{*physical, *logical, to_lower_ascii(std::string(parts[2])),
                  to_lower_ascii(std::string(parts[3]))};
}

std::string format_hlc(const HlcStamp& stamp) {
  char head[32];
  std::snprintf(head, sizeof head, "%015lld:%08lld:", static_cast<long long>(stamp.physical_ms),
                static_cast<long long>(stamp.logical));
  return head + stamp.device_id + ":" + stamp.operation_id;
}

int compare_hlc(const HlcStamp& a, const HlcStamp& b) {
  if (a.physical_ms != b.physical_ms) return a.physical_ms < b.physical_ms ? -1 : 1;
  if (a.logical != b.logical) return a.logical < b.logical ? -1 : 1;
  if (int c = a.device_id.compare(b.device_id); c != 0) return c < 0 ? -1 : 1;
  if (int c = a.operation_id.compare(b.operation_id); c != 0) return c < 0 ? -1 : 1;
  return 0;
}

HlcStamp stamp_from_time(TimeMs client_created_at, const std::string& device_id,
                         const std::string& operation_id) {
  // A negative creation time becomes 0; the counter starts at 0.
  return HlcStamp{client_created_at < 0 ? 0 : client_created_at, 0, to_lower_ascii(device_id),
                  to_lower_ascii(operation_id)};
}

ClampedStamp clamp_to_service_time(HlcStamp stamp, TimeMs now) {
  // Only the physical part changes. With tolerance 60000 and now 100000, 160000 is kept, while
  // 160001 becomes 100000 and is flagged.
  if (stamp.physical_ms <= now + kClockTolerance) return {std::move(stamp), false};
  stamp.physical_ms = now;
  return {std::move(stamp), true};
}

}  // namespace n6::service::sync
