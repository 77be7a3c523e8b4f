// Storage of the sync area: devices, policy leases, the record of every pushed operation (by
// idempotency key), the synced entities with their field clocks (in the area's own table when
// the type has an entity store, else as generic documents), conflicts, the tenant's change log
// and offline telemetry. Methods that change several rows run in one
// transaction; the push opens one per operation and calls the others inside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "sync/synced_row.hpp"

namespace n6::service::sync {

struct DeviceRow {
  std::string device_id;
  std::string user_id;
  std::optional<std::string> label;
  std::int64_t pending_operation_count = 0;
  TimeMs registered_at = 0;
  std::optional<TimeMs> last_seen_at;
  std::optional<TimeMs> last_sync_at;
  std::optional<TimeMs> revoked_at;
};

struct LeaseRow {
  std::string id;
  std::string device_id;
  std::int64_t config_version = 1;
  std::int64_t ruleset_version = 1;
  TimeMs issued_at = 0;
  TimeMs expires_at = 0;
  std::optional<TimeMs> revoked_at;
};

// What the first delivery of an operation got, and who sent it.
struct OperationRecord {
  std::string idempotency_key;
  std::string operation_id;
  std::string kind;
  std::string user_id;  // read back from the record; written from the scope
  std::string device_id;
  std::string branch_id;
  std::int64_t sequence_number = 0;
  std::string outcome;  // "accepted", "conflicted", "rejected"
  std::optional<std::string> code;
  std::optional<std::string> reason;
  std::optional<std::string> entity_type;
  std::optional<std::string> entity_id;
  std::optional<std::string> conflict_state;
  std::optional<std::string> conflict_id;
  Json field_conflicts = Json::array();  // [{field, conflictId}]
  bool clock_suspect = false;
};

// One synced entity: a generic document of the sync area, or a row of an area's own table
// (sync/entity_store.hpp), with the metadata every synced row has.
struct EntityRow : SyncedRowMeta {
  std::string entity_type;
  std::string entity_id;
  std::optional<std::string> natural_key;  // generic documents only
  Json document = Json::object();
};

struct ConflictRow {
  std::string conflict_id;
  std::string operation_id;
  std::string category;  // "field_lww", "precondition_failed", "unique_constraint"
  std::string status;    // "open", "auto_resolved"
  std::string entity_type;
  std::string entity_id;
  std::optional<std::string> field;
  Json server_value;  // what the service keeps
  Json client_value;  // what the operation wanted
  std::optional<std::string> server_clock;
  std::optional<std::string> client_clock;
  TimeMs created_at = 0;
};

struct ChangeEvent {
  std::int64_t event_id = 0;
  std::string entity_type;
  std::string entity_id;
  std::string action;  // "upsert" or "delete"
  std::vector<std::string> changed_fields;
  std::string operation_id;
  TimeMs created_at = 0;
  // An update that wrote a field naming the entity's patient: the patient it named before
  // ("" for none). Nothing for other events, and for events recorded before this was kept.
  std::optional<std::string> moved_from_patient;
};

struct TelemetryCounter {
  std::string event;
  std::string reason;  // empty when none was given
  std::int64_t count = 0;
};

struct TelemetryReport {
  std::string runtime;
  std::vector<TelemetryCounter> counters;
  std::vector<std::pair<std::string, std::int64_t>> gauges;  // null gauges are left out
};

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  // The database the repository works on (for the feature areas whose tables the push writes).
  db::Database& database() const { return db_; }

  // --- Devices ---------------------------------------------------------------------------
  struct Registration {
    DeviceRow device;
    bool revoked = false;  // the scope user's own device, revoked: nothing was changed
  };
  // Registers the scope user's device `requested` (or a fresh id): a device id that another
  // user or tenant holds is never taken over, the caller gets a fresh id instead.
  Registration register_device(const TenantScope& scope, const std::optional<std::string>& requested,
                               const std::optional<std::string>& label,
                               const std::optional<std::int64_t>& pending_count, TimeMs now);
  std::optional<DeviceRow> device(const TenantScope& scope, const std::string& device_id);
  void touch_device(const TenantScope& scope, const std::string& device_id, TimeMs now, bool synced);
  bool revoke_device(const TenantScope& scope, const std::string& device_id, const std::string& by,
                     TimeMs now);

  // --- Policy leases ---------------------------------------------------------------------
  LeaseRow issue_lease(const TenantScope& scope, const std::string& device_id, std::int64_t config_version,
                       std::int64_t ruleset_version, TimeMs now, TimeMs lifetime);
  // A lease issued in the scope's tenant, if any.
  std::optional<LeaseRow> lease(const TenantScope& scope, const std::string& lease_id);

  // --- Operations (call inside the operation's transaction) -------------------------------
  // Serialises the deliveries of one idempotency key, and writes to one entity, until the end
  // of the current transaction.
  void lock_operation_key(const TenantScope& scope, const std::string& idempotency_key);
  void lock_entity(const TenantScope& scope, const std::string& entity_type, const std::string& key);
  // The record under an idempotency key, whoever sent it (callers compare its sender).
  std::optional<OperationRecord> operation_by_key(const TenantScope& scope,
                                                  const std::string& idempotency_key);
  // Whether a record of another user, or of another device of the scope user, holds this
  // operation id (under any idempotency key).
  bool operation_id_held_by_other(const TenantScope& scope, const std::string& operation_id,
                                  const std::string& device_id);
  // The outcome recorded for an operation id the scope user sent ("accepted", "conflicted",
  // "rejected"), if any: another user's operations are unknown here.
  std::optional<std::string> operation_outcome(const TenantScope& scope, const std::string& operation_id);
  void record_operation(const TenantScope& scope, const OperationRecord& record, TimeMs now);

  // Whether the branch is one of the tenant's (archived ones too: work recorded offline before
  // an archive still names it).
  bool branch_of_tenant(const TenantScope& scope, const std::string& branch_id);

  std::optional<EntityRow> entity(const TenantScope& scope, const std::string& entity_type,
                                  const std::string& entity_id);
  // The live entity of that type holding `natural_key`.
  std::optional<EntityRow> entity_by_key(const TenantScope& scope, const std::string& entity_type,
                                         const std::string& natural_key);
  // Live entities of one type whose document holds `text` somewhere (a cheap first cut: callers
  // check the field they mean).
  std::vector<EntityRow> live_entities_mentioning(const TenantScope& scope, const std::string& entity_type,
                                                  const std::string& text);
  // Inserts a new entity made at `now` (by the scope user when the row names no creator).
  void insert_entity(const TenantScope& scope, const EntityRow& row, TimeMs now);
  // Writes document, clocks and tombstone of an existing entity, as changed by `row.updated_by_operation_id`.
  void update_entity(const TenantScope& scope, const EntityRow& row, TimeMs now);

  void add_conflict(const TenantScope& scope, const ConflictRow& conflict);
  std::optional<ConflictRow> conflict(const TenantScope& scope, const std::string& conflict_id);

  // --- Change log ------------------------------------------------------------------------
  // Appends one event; event ids increase by one per tenant, in commit order.
  std::int64_t append_change(const TenantScope& scope, const std::string& entity_type,
                             const std::string& entity_id, const std::string& action,
                             const std::vector<std::string>& changed_fields, const std::string& operation_id,
                             TimeMs now, const std::optional<std::string>& moved_from_patient = std::nullopt);
  // The tenant's events with an id above `after_event_id`, oldest first, at most `limit` (1–1000).
  std::vector<ChangeEvent> changes_after(const TenantScope& scope, std::int64_t after_event_id,
                                         std::int64_t limit);

  // --- Telemetry -------------------------------------------------------------------------
  // Adds the counters to the tenant's totals and keeps the latest value of each gauge, unless the
  // scope user already sent `max_reports` reports in the window of length `window` that is
  // running: then nothing is recorded and the answer is false.
  bool record_telemetry(const TenantScope& scope, const TelemetryReport& report, TimeMs now,
                        std::int64_t max_reports, TimeMs window);
  std::vector<TelemetryCounter> telemetry_counters(const TenantScope& scope, const std::string& runtime);
  std::vector<std::pair<std::string, std::int64_t>> telemetry_gauges(const TenantScope& scope,
                                                                     const std::string& runtime);

 private:
  db::Database& db_;
};

}  // namespace n6::service::sync
