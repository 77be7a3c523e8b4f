/*
 * Builds the answer shapes for pushed operations. rejected makes a refusal. The two converters
 * render one OperationResult as the dental or the commercial result. outcome_counts tallies a
 * batch's outcomes for the answer's summary.
 */
#include "sync/operation_result.hpp"

#include "db/sql_text.hpp"

namespace n6::service::sync {

// Only the outcome, code and reason are set; the entity, duplicate and conflict fields stay empty.
OperationResult rejected(const Json& operation_id, std::string code, std::string reason) {
  OperationResult result;
  result.operation_id = operation_id;
  result.outcome = "rejected";
  result.code = std::move(code);
  result.reason = std::move(reason);
  return result;
}

Json dental_result_json(const OperationResult& r) {
  // Every key here appears in each dental result whether or not its optional is set; only
  // fieldConflicts and clockSuspect are added conditionally below.
  Json out = {{"operationId", r.operation_id},
              {"outcome", r.outcome},
              {"code", db::opt_json(r.code)},
              {"reason", db::opt_json(r.reason)},
              {"entityId", db::opt_json(r.entity_id)},
              {"duplicateOfOperationId", db::opt_json(r.duplicate_of)},
              {"originalOutcome", db::opt_json(r.original_outcome)},
              {"conflictState", db::opt_json(r.conflict_state)},
              {"conflictId", db::opt_json(r.conflict_id)}};
  if (!r.field_conflicts.empty()) {
    Json list = Json::array();
    for (const auto& c : r.field_conflicts)
      list.push_back({{"field", c.field}, {"conflictId", c.conflict_id}});
    out["fieldConflicts"] = std::move(list);
  }
  if (r.clock_suspect) out["clockSuspect"] = true;
  return out;
}

// Carries the same keys except originalOutcome, with no fieldConflicts or clockSuspect, whatever
// the result holds.
Json commercial_result_json(const OperationResult& r) {
  return {{"operationId", r.operation_id},
          {"outcome", r.outcome},
          {"code", db::opt_json(r.code)},
          {"reason", db::opt_json(r.reason)},
          {"entityId", db::opt_json(r.entity_id)},
          {"duplicateOfOperationId", db::opt_json(r.duplicate_of)},
          {"conflictState", db::opt_json(r.conflict_state)},
          {"conflictId", db::opt_json(r.conflict_id)}};
}

Json outcome_counts(const std::vector<OperationResult>& results, bool with_deferred) {
  std::int64_t accepted = 0, duplicate = 0, conflicted = 0, rejected_count = 0, deferred = 0;
  // An outcome outside the five names is counted in none of them.
  for (const auto& r : results) {
    if (r.outcome == "accepted") ++accepted;
    if (r.outcome == "duplicate") ++duplicate;
    if (r.outcome == "conflicted") ++conflicted;
    if (r.outcome == "rejected") ++rejected_count;
    if (r.outcome == "deferred") ++deferred;
  }
  Json out = {{"acceptedCount", accepted},
              {"duplicateCount", duplicate},
              {"conflictedCount", conflicted},
              {"rejectedCount", rejected_count}};
  // Deferred results are counted in every case, but reported only when asked for.
  if (with_deferred) out["deferredCount"] = deferred;
  return out;
}

}  // namespace n6::service::sync
