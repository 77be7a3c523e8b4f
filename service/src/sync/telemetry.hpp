// The offline telemetry body: `runtime` ("desktop" or "web"), `counters` (at most 64 of
// `event`, optional `reason`, `count` 1 to 100000) and `gauges` (the five offline gauges,
// integers ≥ 0 or null).
//
// What one report can add to the tenant's totals is bounded: a reason is kept only when it is
// one of the known failure codes (the contract's error codes, "HTTP_" and a status, the
// client's own codes); any other well-formed reason is counted as "OTHER", so a reporter
// cannot add a row per free-form text. How often one reporter may report is bounded too
// (kTelemetryReportsPerWindow).
#pragma once

#include "common/common.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

constexpr std::size_t kMaxTelemetryCounters = 64;
constexpr std::int64_t kMaxTelemetryCount = 100000;
// A client sends at most one report per five minutes from each window; this leaves room for
// several windows and forced sends (sign-out) while bounding what one reporter adds per hour.
constexpr std::int64_t kTelemetryReportsPerWindow = 60;
constexpr TimeMs kTelemetryWindow = 3600LL * 1000;
constexpr const char* kOtherReason = "OTHER";

// `reason` when it is a known failure code, else "OTHER".
std::string listed_reason(const std::string& reason);

// The report of a valid body; a 400 validation error listing every problem otherwise.
TelemetryReport read_telemetry(const Json& body);

}  // namespace n6::service::sync
