/*
 * Reads and writes pull cursors; parsing accepts either version whatever protocol is asked for on
 * output.
 */
#include "sync/replica_cursor.hpp"

#include <charconv>

namespace n6::service::sync {

namespace {
constexpr std::string_view kVersion2Prefix = "w2:";
}

std::optional<std::int64_t> parse_replica_cursor(std::string_view cursor) {
  if (cursor.starts_with(kVersion2Prefix)) cursor.remove_prefix(kVersion2Prefix.size());
  // At most 19 digits after the optional "w2:"; "w2:" alone is empty and refused, and from_chars
  // still refuses 19-digit values above INT64_MAX, such as 9999999999999999999.
  if (cursor.empty() || cursor.size() > 19 ||
      cursor.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(cursor.data(), cursor.data() + cursor.size(), value);
  if (ec != std::errc() || end != cursor.data() + cursor.size()) return std::nullopt;
  return value;
}

std::string format_replica_cursor(std::int64_t event_id, int protocol) {
  std::string digits = std::to_string(event_id);
  return protocol >= 2 ? std::string(kVersion2Prefix) + digits : digits;
}

}  // namespace n6::service::sync
