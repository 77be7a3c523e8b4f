// Dental pull cursors: a position in the tenant's change log, the id of the last event read.
// A version 1 cursor is the event id in decimal ("42", the same text as `latestEventId`), a
// version 2 cursor the same behind "w2:" ("w2:42"). "0" (or no cursor) is the start of the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace n6::service::sync {

// The event id a cursor of either version names; nothing for a text that is no cursor.
std::optional<std::int64_t> parse_replica_cursor(std::string_view cursor);

// The cursor at `event_id` in the form of `protocol` (1 or 2).
std::string format_replica_cursor(std::int64_t event_id, int protocol);

}  // namespace n6::service::sync
