// The answer for one pushed operation, and what is kept of it: the first delivery's result is
// recorded under the operation's idempotency key, and a repeat is answered from that record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"

namespace n6::service::sync {

struct FieldConflict {
  std::string field;
  std::string conflict_id;
};

struct OperationResult {
  Json operation_id;    // the operation's id as sent (null when it had none)
  std::string outcome;  // "accepted", "duplicate", "conflicted", "rejected", "deferred"
  std::optional<std::string> code;
  std::optional<std::string> reason;
  std::optional<std::string> entity_id;
  std::optional<std::string> duplicate_of;      // duplicates: the recorded operation's id
  std::optional<std::string> original_outcome;  // duplicates: what the first delivery got
  std::optional<std::string> conflict_state;    // "precondition_failed", "unique_constraint"
  std::optional<std::string> conflict_id;
  std::vector<FieldConflict> field_conflicts;
  bool clock_suspect = false;
};

OperationResult rejected(const Json& operation_id, std::string code, std::string reason);

// A result of POST /tenant/sync/v2/push (fieldConflicts and clockSuspect only when there are any).
Json dental_result_json(const OperationResult& result);
// A result of POST /tenant/sync/push; `code` is carried besides the contract's fields so a
// refusal says why in a form a program can read.
Json commercial_result_json(const OperationResult& result);

// The counts of an answer: acceptedCount, duplicateCount, conflictedCount, rejectedCount and,
// when `with_deferred`, deferredCount.
Json outcome_counts(const std::vector<OperationResult>& results, bool with_deferred);

}  // namespace n6::service::sync
