/*
 * Runs each pushed operation through one Processor that lives for the whole push, so its branch
 * answers are shared across operations. process reads identity outside any transaction, then
 * format, and runs process_in_transaction up to twice. Inside the transaction the idempotency key
 * is locked and looked up before anything is decided, decide runs the checks and the effect, and
 * record_of turns the result into the record committed with it. A deferred result is returned
 * before commit, so it leaves neither record nor write.
 */
#include "sync/push_processor.hpp"

#include <map>

#include "db/database.hpp"
#include "sync/entity_effects.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/push_validation.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

namespace {

class Processor {
 public:
  Processor(ServiceContext& service, const TenantScope& scope, const std::string& device_id, Channel channel)
      : service_(service),
        scope_(scope),
        repo_(service.db()),
        caller_{scope.tenant_id(), scope.user_id(), device_id},
        channel_(channel) {}

  OperationResult process(const Json& raw) {
    WireOperation op;
    // An identity refusal returns before any transaction, so nothing is recorded; the answer
    // echoes `op.sent_id`, which stays null when operationId was missing or not text.
    if (auto refusal = read_identity(raw, channel_, caller_, op))
      return rejected(op.sent_id, refusal->code, refusal->reason);
    // The format refusal is read once and carried into the transaction rather than returned here,
    // so it is only decided after the duplicate lookup and is recorded under the key.
    const auto format_refusal = read_format(raw, channel_, op);
    // At most two attempts: a constraint error on attempt 0 retries, and any error on attempt 1 is
    // rethrown.
    for (int attempt = 0;; ++attempt) {
      try {
        return process_in_transaction(op, format_refusal);
      } catch (const db::DbError& error) {
        // Another delivery of the same key recorded it first and the unique key refused this
        // one: the next attempt answers from that record.
        if (!error.is_constraint() || attempt > 0) throw;
      }
    }
  }

 private:
  OperationResult process_in_transaction(const WireOperation& op,
                                         const std::optional<Refusal>& format_refusal) {
    const TimeMs now = service_.now();
    auto conn = service_.db().acquire();
    db::Transaction tx(*conn);
    // The key is locked before the lookup, in the same transaction that later records under it.
    repo_.lock_operation_key(scope_, op.idempotency_key);
    if (auto record = repo_.operation_by_key(scope_, op.idempotency_key)) {
      // The same key from another user or device is refused with nothing said about the stored
      // record.
      if (record->user_id != caller_.user_id || record->device_id != caller_.device_id) return taken(op);
      return duplicate(op, *record);
    }
    // An operation id already used by another device under a different key is refused the same
    // way.
    if (repo_.operation_id_held_by_other(scope_, op.operation_id, caller_.device_id)) return taken(op);

    // Stays null when the operation is refused before its kind is accepted; record_of then leaves
    // entity_type empty.
    const OperationKind* kind = nullptr;
    OperationResult result = decide(op, format_refusal, now, kind);
    // Returning before commit means the dependency wait leaves nothing behind, so the same key can
    // be delivered again later.
    if (result.outcome == "deferred") return result;  // nothing recorded: a later delivery applies it
    repo_.record_operation(scope_, record_of(op, kind, result), now);
    tx.commit();
    return result;
  }

  OperationResult decide(const WireOperation& op, const std::optional<Refusal>& format_refusal, TimeMs now,
                         const OperationKind*& kind) {
    // Because this runs after the duplicate lookup, a malformed operation is recorded, and a
    // redelivery of the same key answers "duplicate" with the original refusal.
    if (format_refusal) return rejected(op.sent_id, format_refusal->code, format_refusal->reason);
    kind = find_kind(op.kind);
    // A known kind of the other channel is treated as unsupported, and kind is reset so the record
    // names no entity type.
    if (!kind || kind->channel != channel_) {
      kind = nullptr;
      return rejected(op.sent_id, "UNSUPPORTED_KIND", "Operation kind " + op.kind + " is not accepted here");
    }
    for (const auto& permission : required_permissions(*kind, op.payload))
      if (!scope_.has_permission(permission))
        return rejected(op.sent_id, "PERMISSION_DENIED", "Missing permission " + permission);
    Target target;
    if (auto refusal = read_target(*kind, op.payload, target))
      return rejected(op.sent_id, refusal->code, refusal->reason);
    if (!branch_of_tenant(op.branch_id))
      return rejected(op.sent_id, "BRANCH_MISMATCH", "branchId is not a branch of this tenant");

    std::optional<std::string> waiting_for;
    // Every dependency is checked before deferring: for dependsOn [a, b] with a unknown and b
    // rejected, the loop passes a, meets b and refuses, so a rejected dependency wins over a
    // pending one.
    for (const auto& dependency : op.depends_on) {
      auto outcome = repo_.operation_outcome(scope_, dependency);
      if (!outcome) {
        if (!waiting_for) waiting_for = dependency;
      } else if (*outcome != "accepted") {
        return rejected(op.sent_id, "DEPENDENCY_REJECTED", "Operation " + dependency + " was " + *outcome);
      }
    }
    if (waiting_for) {
      OperationResult deferred;
      deferred.operation_id = op.sent_id;
      deferred.outcome = "deferred";
      deferred.code = "DEPENDENCY_PENDING";
      deferred.reason = "Waiting for operation " + *waiting_for;
      if (!target.entity_id.empty()) deferred.entity_id = target.entity_id;
      return deferred;
    }

    // The sent hlc stamp is used when present, else one built from clientCreatedAt, the device and
    // the operation id; clamping against service time also reports whether the client clock looked
    // wrong.
    auto clamped = clamp_to_service_time(
        op.hlc ? *op.hlc : stamp_from_time(op.client_created_at, caller_.device_id, op.operation_id), now);
    OperationResult result = apply_effect(
        repo_, scope_, EffectInput{*kind, target, op.payload, op.operation_id, clamped.stamp, now});
    // The effect's operation id is replaced by the id as sent, so answers echo the client's
    // spelling.
    result.operation_id = op.sent_id;
    result.clock_suspect = clamped.clock_suspect;
    return result;
  }

  // Both true and false answers are cached per push: 500 operations on one branch cost one
  // repository lookup.
  bool branch_of_tenant(const std::string& branch_id) {
    auto it = branches_.find(branch_id);
    if (it == branches_.end())
      it = branches_.emplace(branch_id, repo_.branch_of_tenant(scope_, branch_id)).first;
    return it->second;
  }

  // Field conflicts are stored as objects with "field" and "conflictId", the shape duplicate reads
  // back.
  OperationRecord record_of(const WireOperation& op, const OperationKind* kind,
                            const OperationResult& result) const {
    OperationRecord r;
    r.idempotency_key = op.idempotency_key;
    r.operation_id = op.operation_id;
    r.kind = op.kind;
    r.device_id = caller_.device_id;
    r.branch_id = op.branch_id;
    r.sequence_number = op.sequence_number;
    r.outcome = result.outcome;
    r.code = result.code;
    r.reason = result.reason;
    if (kind) r.entity_type = std::string(kind->entity_type);
    r.entity_id = result.entity_id;
    r.conflict_state = result.conflict_state;
    r.conflict_id = result.conflict_id;
    for (const auto& c : result.field_conflicts)
      r.field_conflicts.push_back({{"field", c.field}, {"conflictId", c.conflict_id}});
    r.clock_suspect = result.clock_suspect;
    return r;
  }

  // The id or key of another sender's operation: refused without recording anything and without
  // a word about the first operation (neither its outcome nor its entity).
  OperationResult taken(const WireOperation& op) const {
    return rejected(op.sent_id, "OPERATION_ID_TAKEN",
                    channel_ == Channel::Dental
                        ? "operationId is already in use: send the change under a new id"
                        : "operationId or idempotencyKey is already in use");
  }

  // Rebuilds the first delivery's answer from its record: outcome becomes "duplicate", the first
  // outcome moves to original_outcome, and stored conflict entries that are not objects are
  // skipped.
  static OperationResult duplicate(const WireOperation& op, const OperationRecord& record) {
    OperationResult r;
    r.operation_id = op.sent_id;
    r.outcome = "duplicate";
    r.duplicate_of = record.operation_id;
    r.original_outcome = record.outcome;
    r.code = record.code;
    r.reason = record.reason;
    r.entity_id = record.entity_id;
    r.conflict_state = record.conflict_state;
    r.conflict_id = record.conflict_id;
    for (const auto& c : record.field_conflicts)
      if (c.is_object()) r.field_conflicts.push_back({c.value("field", ""), c.value("conflictId", "")});
    r.clock_suspect = record.clock_suspect;
    return r;
  }

  ServiceContext& service_;
  const TenantScope& scope_;
  Repository repo_;
  Caller caller_;
  Channel channel_;
  // Branch id to whether it belongs to the tenant, filled by branch_of_tenant.
  std::map<std::string, bool> branches_;
};

}  // namespace

// Results come back in request order; each operation commits on its own, so an exception from one
// leaves earlier operations of the push committed and propagates.
std::vector<OperationResult> process_push(ServiceContext& service, const TenantScope& scope,
                                          const std::string& device_id, const Json& operations,
                                          Channel channel) {
  Processor processor(service, scope, device_id, channel);
  std::vector<OperationResult> results;
  results.reserve(operations.size());
  for (const auto& operation : operations) results.push_back(processor.process(operation));
  return results;
}

}  // namespace n6::service::sync
