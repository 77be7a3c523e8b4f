// Hybrid logical clock stamps of pushed operations: "PPPPPPPPPPPPPPP:LLLLLLLL:device:operation"
// (physical milliseconds as 15 digits, a logical counter as 8 digits, the device and operation
// ids in lower case). Stamps order by physical time, then the counter, then the device id, then
// the operation id, so any two stamps of different operations compare one way on every store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/common.hpp"

namespace n6::service::sync {

// How far ahead of the service's clock a device's clock may run before its stamps are
// clamped to the service's time (and the result says clockSuspect).
constexpr TimeMs kClockTolerance = 60 * 1000;

struct HlcStamp {
  std::int64_t physical_ms = 0;
  std::int64_t logical = 0;
  std::string device_id;
  std::string operation_id;
};

// The stamp of a text in the format above; nothing for any other text.
std::optional<HlcStamp> parse_hlc(std::string_view text);
std::string format_hlc(const HlcStamp& stamp);
// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int compare_hlc(const HlcStamp& a, const HlcStamp& b);

// The stamp of an operation that carries none: its creation time, counter 0.
HlcStamp stamp_from_time(TimeMs client_created_at, const std::string& device_id,
                         const std::string& operation_id);

struct ClampedStamp {
  HlcStamp stamp;
  bool clock_suspect = false;  // the physical part was beyond now + tolerance and became now
};
ClampedStamp clamp_to_service_time(HlcStamp stamp, TimeMs now);

}  // namespace n6::service::sync
