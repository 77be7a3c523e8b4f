// The offline telemetry body: `runtime` ("desktop" or "web"), `counters` (at most 64 of
// `event`, optional `reason`, `count` 1 to 100000) and `gauges` (the five offline gauges,
// integers ≥ 0 or null).
#pragma once

#include "common/common.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

constexpr std::size_t kMaxTelemetryCounters = 64;
constexpr std::int64_t kMaxTelemetryCount = 100000;

// The report of a valid body; a 400 validation error listing every problem otherwise.
TelemetryReport read_telemetry(const Json& body);

}  // namespace n6::service::sync
