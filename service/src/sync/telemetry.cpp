/*
 * Validates an offline telemetry body into a TelemetryReport, gathering every problem before
 * rejecting it. Events and gauge names must come from fixed lists, and counts and gauges must be
 * integers within range. A reason is checked for form, then narrowed by `listed_reason` to a known
 * code or "OTHER". Invalid counters are still appended while checking, but a single error throws,
 * so no partial report is returned.
 */
#include "sync/telemetry.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "contract/contract_tables.hpp"

namespace n6::service::sync {

namespace {

// A counter's event must match one of these names exactly.
constexpr std::array<std::string_view, 21> kEvents = {
    "sync_cycle_succeeded",    "sync_cycle_failed",
    "push_conflict",           "push_failed",
    "push_deferred",           "install_succeeded",
    "install_failed",          "update_succeeded",
    "update_failed",           "replica_validation_failed",
    "upload_integrity_failed", "download_integrity_failed",
    "cursor_expired",          "rebootstrap_completed",
    "rebootstrap_deferred",    "runtime_promoted",
    "capability_rejected",     "capability_refreshed",
    "realtime_hint_received",  "legacy_desktop_bootstrap_used",
    "legacy_rest_replay_used",
};

// The only gauge keys accepted; any other key is an unknown_key error.
constexpr std::array<std::string_view, 5> kGauges = {"syncLagMs", "pendingOperationCount",
                                                     "oldestPendingAgeMs", "failedOperationCount",
                                                     "conflictOperationCount"};

// Failure codes the client makes itself, beside the contract's error codes and "HTTP_" with a
// status: frontend/foundation/api (network, refused, unreadable answer), frontend/offline/sync
// (cycle, push and hold codes, conflict categories upper-cased) and frontend/offline/replica.
constexpr std::array<std::string_view, 20> kClientReasons = {
    "ERROR",
    "UNKNOWN",
    "SYNC_FAILED",
    "SYNC_NOT_ALLOWED",
    "NETWORK_ERROR",
    "REQUEST_REFUSED",
    "INVALID_RESPONSE",
    "CONFLICTED",
    "REJECTED",
    "UPLOAD_PENDING",
    "DEPENDENCY_HELD",
    "DENTAL_RECORDS_LEFT",
    "FIELD_LWW",
    "PRECONDITION_FAILED",
    "UNIQUE_CONSTRAINT",
    "PENDING_NOT_PUSHED",
    "PUSH_FAILED",
    "RETRY_LIMIT",
    "RATE_LIMITED",
    "OFFLINE_TELEMETRY_REJECTED",
};

// "HTTP_" and a status the client can meet: 0 (no answer) or 100–599, without leading zeros.
bool is_status_reason(std::string_view text) {
  constexpr std::string_view kPrefix = "HTTP_";
  // substr never throws here, and a text shorter than the prefix simply fails the comparison.
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view digits = text.substr(kPrefix.size());
  if (digits == "0") return true;
  // "HTTP_404" and "HTTP_0" pass; "HTTP_600", "HTTP_099" and "HTTP_40" fail.
  if (digits.size() != 3 || digits[0] < '1' || digits[0] > '5') return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ^[A-Z][A-Z0-9_]{0,47}$
bool is_reason(const std::string& text) {
  // 48 is the first letter plus up to 47 more characters.
  if (text.empty() || text.size() > 48 || text[0] < 'A' || text[0] > 'Z') return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool is_integer(const Json& value) {
  return value.is_number_integer() || value.is_number_unsigned();
}

// An integer from 0 to the largest stored value, or nothing.
std::optional<std::int64_t> non_negative(const Json& value) {
  // An unsigned value above INT64_MAX, a negative value or a float gives nothing, which the caller
  // reports as invalid_type.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)
               ? std::optional<std::int64_t>(static_cast<std::int64_t>(value.get<std::uint64_t>()))
               : std::nullopt;
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::int64_t>();
  return std::nullopt;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, const std::string& name) {
  // Exact, case-sensitive match.
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string listed_reason(const std::string& reason) {
  // Built once, on the first call, and reused for later calls.
  static const std::vector<std::string_view> contract_codes = contract::list_of(contract::error_code::kAll);
  const bool listed = is_status_reason(reason) || one_of(kClientReasons, reason) ||
                      std::find(contract_codes.begin(), contract_codes.end(), reason) != contract_codes.end();
  // "HTTP_503" is kept as it is; a well-formed code that none of the three lists holds is counted
  // as "OTHER".
  return listed ? reason : kOtherReason;
}

TelemetryReport read_telemetry(const Json& body) {
  TelemetryReport report;
  std::vector<FieldError> errors;

  auto runtime = body.find("runtime");
  if (runtime == body.end() || !runtime->is_string() || (*runtime != "desktop" && *runtime != "web"))
    errors.push_back({"runtime", "invalid_enum", "runtime must be \"desktop\" or \"web\""});
  else
    report.runtime = runtime->get<std::string>();

  auto counters = body.find("counters");
  if (counters == body.end() || !counters->is_array()) {
    errors.push_back({"counters", "invalid_type", "counters must be a list"});
  } else if (counters->size() > kMaxTelemetryCounters) {
    errors.push_back({"counters", "too_big", "counters holds at most 64 entries"});
  } else {
    for (std::size_t i = 0; i < counters->size(); ++i) {
      const Json& item = (*counters)[i];
      const std::string at = "counters." + std::to_string(i);
      // A non-object item cannot be checked further, so it is reported and skipped.
      if (!item.is_object()) {
        errors.push_back({at, "invalid_type", "Each counter must be an object"});
        continue;
      }
      TelemetryCounter counter;
      auto event = item.find("event");
      if (event == item.end() || !event->is_string() || !one_of(kEvents, event->get<std::string>()))
        errors.push_back({at + ".event", "invalid_enum", "Unknown offline telemetry event"});
      else
        counter.event = event->get<std::string>();
      auto reason = item.find("reason");
      // A null reason is treated the same as an absent one.
      if (reason != item.end() && !reason->is_null()) {
        if (!reason->is_string() || !is_reason(reason->get<std::string>()))
          errors.push_back({at + ".reason", "invalid_format", "reason must match ^[A-Z][A-Z0-9_]{0,47}$"});
        else
          counter.reason = listed_reason(reason->get<std::string>());
      }
      auto count = item.find("count");
      // Floats fail `is_integer`; the upper bound keeps `get<std::int64_t>` in range.
      if (count == item.end() || !is_integer(*count) || *count < 1 || *count > kMaxTelemetryCount)
        errors.push_back({at + ".count", "out_of_range", "count must be an integer from 1 to 100000"});
      else
        counter.count = count->get<std::int64_t>();
      // Appended even when invalid; harmless, because any error makes the function throw below.
      report.counters.push_back(std::move(counter));
    }
  }

  auto gauges = body.find("gauges");
  if (gauges == body.end() || !gauges->is_object()) {
    errors.push_back({"gauges", "invalid_type", "gauges must be an object"});
  } else {
    for (const auto& [name, value] : gauges->items()) {
      const std::string at = "gauges." + name;
      if (!one_of(kGauges, name)) {
        errors.push_back({at, "unknown_key", "Unknown offline gauge " + name});
      } else if (!value.is_null()) {
        if (auto number = non_negative(value))
          report.gauges.emplace_back(name, *number);
        else
          errors.push_back({at, "invalid_type", name + " must be an integer of 0 or more, or null"});
      }
    }
  }

  // Every collected problem is returned in one 400 answer.
  if (!errors.empty()) throw validation_error("Offline telemetry body is not valid", std::move(errors));
  return report;
}

}  // namespace n6::service::sync
