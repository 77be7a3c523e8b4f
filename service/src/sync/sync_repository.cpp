/*
 * Reads and writes the sync area's rows for one tenant at a time: devices, policy leases, recorded
 * pushed operations, entities, conflicts, the change log and telemetry. Queries filter on the
 * scope's tenant id, except the register_device lookup of who holds a device id, and most methods
 * take their own connection from the database for a single statement. Entity types that have an
 * entity store are read and written through that store. All other types live in sync_entities as
 * JSON documents with field clocks. The change log is numbered per tenant by append_change and
 * read back in event order by changes_after, and register_device, append_change and
 * record_telemetry each run in a transaction.
 */
#include "sync/sync_repository.hpp"

#include <algorithm>

#include "common/security.hpp"
#include "db/sql_text.hpp"
#include "sync/entity_store.hpp"

namespace n6::service::sync {

using db::Transaction;

namespace {

// The column order here fixes the indexes device_from reads, so a column that is added or moved
// must be matched there.
constexpr const char* kDeviceColumns =
    "device_id, user_id, label, pending_operation_count, registered_at, last_seen_at, last_sync_at, "
    "revoked_at";

// Reads one row in kDeviceColumns order; label and the last-seen, last-sync and revoked times may
// be NULL.
DeviceRow device_from(const db::Statement& s) {
  DeviceRow row;
  row.device_id = s.text(0);
  row.user_id = s.text(1);
  row.label = s.opt_text(2);
  row.pending_operation_count = s.int64(3);
  row.registered_at = s.int64(4);
  row.last_seen_at = s.opt_int64(5);
  row.last_sync_at = s.opt_int64(6);
  row.revoked_at = s.opt_int64(7);
  return row;
}

// Read by position in operation_from; user_id comes last, at index 15, after clock_suspect.
constexpr const char* kOperationColumns =
    "idempotency_key, operation_id, kind, device_id, branch_id, sequence_number, outcome, code, reason, "
    "entity_type, entity_id, conflict_state, conflict_id, field_conflicts, clock_suspect, user_id";

// A NULL branch_id reads as an empty string and a NULL sequence_number as 0, so an empty branch or
// a zero sequence cannot be told from a missing one. clock_suspect is stored as an integer, and
// any nonzero value reads as true.
OperationRecord operation_from(const db::Statement& s) {
  OperationRecord r;
  r.idempotency_key = s.text(0);
  r.operation_id = s.text(1);
  r.kind = s.text(2);
  r.device_id = s.text(3);
  r.branch_id = s.opt_text(4).value_or("");
  r.sequence_number = s.opt_int64(5).value_or(0);
  r.outcome = s.text(6);
  r.code = s.opt_text(7);
  r.reason = s.opt_text(8);
  r.entity_type = s.opt_text(9);
  r.entity_id = s.opt_text(10);
  r.conflict_state = s.opt_text(11);
  r.conflict_id = s.opt_text(12);
  r.field_conflicts = db::parse_json_column(s.text(13), Json::array());
  r.clock_suspect = s.int64(14) != 0;
  r.user_id = s.text(15);
  return r;
}

// deleted_by_operation_id sits at index 6, before the created and updated operation ids, unlike
// the table's own column order; entity_from depends on this order.
constexpr const char* kEntityColumns =
    "entity_type, entity_id, natural_key, document, field_clocks, deleted_at, deleted_by_operation_id, "
    "created_by_operation_id, updated_by_operation_id, created_at, updated_at";

EntityRow entity_from(const db::Statement& s) {
  EntityRow row;
  row.entity_type = s.text(0);
  row.entity_id = s.text(1);
  row.natural_key = s.opt_text(2);
  row.document = db::parse_json_column(s.text(3), Json::object());
  row.field_clocks = db::parse_json_column(s.text(4), Json::object());
  row.deleted_at = s.opt_int64(5);
  row.deleted_by_operation_id = s.opt_text(6);
  row.created_by_operation_id = s.text(7);
  row.updated_by_operation_id = s.text(8);
  row.created_at = s.int64(9);
  row.updated_at = s.int64(10);
  return row;
}

// A JSON null is stored as SQL NULL rather than as the text null; conflict() turns a NULL column
// back into a JSON null.
std::optional<std::string> dump_optional(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return db::dump_json(value);
}

}  // namespace

// --- Devices -------------------------------------------------------------------------------

Repository::Registration Repository::register_device(const TenantScope& scope,
                                                     const std::optional<std::string>& requested,
                                                     const std::optional<std::string>& label,
                                                     const std::optional<std::int64_t>& pending_count,
                                                     TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  // Without a requested id, a new time-ordered UUID is made from now.
  std::string id = requested.value_or(security::uuid_v7(now));
  db::lock_for_update(*conn, "sync_device:" + id);
  // Device ids are unique across tenants: this looks only at who holds the id, so that a
  // device id of another user or tenant is never taken over.
  std::optional<std::pair<std::string, std::string>> holder;
  {
    auto stmt = conn->prepare("SELECT tenant_id, user_id FROM sync_devices WHERE device_id = ?");
    stmt.bind(1, id);
    if (stmt.step()) holder.emplace(stmt.text(0), stmt.text(1));
  }
  // Only a row held by this same tenant and user is reused. For such a row, a revoked device is
  // returned as it stands with the flag set to true, and its label, count and last-seen time are
  // left alone.
  if (holder && holder->first == scope.tenant_id() && holder->second == scope.user_id()) {
    auto current = device(scope, id);
    if (current->revoked_at) return Registration{*current, true};
    // COALESCE keeps the stored label and pending count when the caller passes none; last_seen_at
    // is always set to now.
    auto stmt = conn->prepare(
        "UPDATE sync_devices SET label = COALESCE(?, label), "
        "pending_operation_count = COALESCE(?, pending_operation_count), last_seen_at = ? "
        "WHERE tenant_id = ? AND device_id = ?");
    stmt.bind_all(label, pending_count, now, scope.tenant_id(), id).run();
  } else {
    // An id held by another user or tenant is replaced by a fresh one instead of failing, so the
    // returned device id can differ from the requested one. For example, a requested id that
    // another tenant holds comes back as a new UUID.
    if (holder) id = security::uuid_v7(now);
    auto stmt = conn->prepare(
        "INSERT INTO sync_devices (tenant_id, device_id, user_id, label, pending_operation_count, "
        "registered_at, "
        "last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // A new device starts with a pending count of 0 when none is given, and is both registered and
    // last seen at now.
    stmt.bind_all(scope.tenant_id(), id, scope.user_id(), label, pending_count.value_or(0), now, now).run();
  }
  // The stored row is read back and returned with the flag false, unlike the revoked case above.
  auto row = device(scope, id);
  tx.commit();
  return Registration{*row, false};
}

// Scoped to the tenant: a device id held by another tenant reads as absent, just as an unknown one
// does.
std::optional<DeviceRow> Repository::device(const TenantScope& scope, const std::string& device_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kDeviceColumns +
                            " FROM sync_devices WHERE tenant_id = ? AND device_id = ?");
  stmt.bind_all(scope.tenant_id(), device_id);
  if (!stmt.step()) return std::nullopt;
  return device_from(stmt);
}

// The pull route calls this with synced true, which also stamps last_sync_at; an unknown device id
// changes no row.
void Repository::touch_device(const TenantScope& scope, const std::string& device_id, TimeMs now,
                              bool synced) {
  auto conn = db_.acquire();
  if (synced) {
    auto stmt = conn->prepare(
        "UPDATE sync_devices SET last_seen_at = ?, last_sync_at = ? WHERE tenant_id = ? AND device_id = ?");
    stmt.bind_all(now, now, scope.tenant_id(), device_id).run();
  } else {
    auto stmt =
        conn->prepare("UPDATE sync_devices SET last_seen_at = ? WHERE tenant_id = ? AND device_id = ?");
    stmt.bind_all(now, scope.tenant_id(), device_id).run();
  }
}

bool Repository::revoke_device(const TenantScope& scope, const std::string& device_id, const std::string& by,
                               TimeMs now) {
  auto conn = db_.acquire();
  // revoked_at IS NULL keeps the first revocation's time and user; the result is false for an
  // unknown or already revoked device.
  auto stmt = conn->prepare(
      "UPDATE sync_devices SET revoked_at = ?, revoked_by_user_id = ? "
      "WHERE tenant_id = ? AND device_id = ? AND revoked_at IS NULL");
  return stmt.bind_all(now, by, scope.tenant_id(), device_id).run() > 0;
}

// --- Policy leases -------------------------------------------------------------------------

LeaseRow Repository::issue_lease(const TenantScope& scope, const std::string& device_id,
                                 std::int64_t config_version, std::int64_t ruleset_version, TimeMs now,
                                 TimeMs lifetime) {
  // The lease expires lifetime after issue: issued at 1000 with a lifetime of 600, expires_at is
  // 1600. The user comes from the scope, not from the device row.
  LeaseRow lease{security::uuid_v7(now), device_id, config_version, ruleset_version, now, now + lifetime};
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "INSERT INTO sync_policy_leases (id, tenant_id, device_id, user_id, config_version, ruleset_version, "
      "issued_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  stmt.bind_all(lease.id, scope.tenant_id(), device_id, scope.user_id(), config_version, ruleset_version,
                lease.issued_at, lease.expires_at)
      .run();
  return lease;
}

std::optional<LeaseRow> Repository::lease(const TenantScope& scope, const std::string& lease_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT id, device_id, config_version, ruleset_version, issued_at, expires_at, revoked_at "
      "FROM sync_policy_leases WHERE tenant_id = ? AND id = ?");
  stmt.bind_all(scope.tenant_id(), lease_id);
  if (!stmt.step()) return std::nullopt;
  // The seventh field, revoked_at, may be NULL; the first six are in the same order as the lease
  // built in issue_lease.
  return LeaseRow{stmt.text(0),  stmt.text(1),  stmt.int64(2),    stmt.int64(3),
                  stmt.int64(4), stmt.int64(5), stmt.opt_int64(6)};
}

// --- Operations ----------------------------------------------------------------------------

void Repository::lock_operation_key(const TenantScope& scope, const std::string& idempotency_key) {
  auto conn = db_.acquire();
  // The lock name includes the tenant, so the same idempotency key in two tenants names two
  // different locks.
  db::lock_for_update(*conn, "sync_operation:" + scope.tenant_id() + ":" + idempotency_key);
}

void Repository::lock_entity(const TenantScope& scope, const std::string& entity_type,
                             const std::string& key) {
  auto conn = db_.acquire();
  // Named by tenant, type and key, in a namespace separate from the device and operation locks.
  db::lock_for_update(*conn, "sync_entity:" + scope.tenant_id() + ":" + entity_type + ":" + key);
}

std::optional<OperationRecord> Repository::operation_by_key(const TenantScope& scope,
                                                            const std::string& idempotency_key) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kOperationColumns +
                            " FROM sync_operations WHERE tenant_id = ? AND idempotency_key = ?");
  stmt.bind_all(scope.tenant_id(), idempotency_key);
  if (!stmt.step()) return std::nullopt;
  return operation_from(stmt);
}

bool Repository::operation_id_held_by_other(const TenantScope& scope, const std::string& operation_id,
                                            const std::string& device_id) {
  auto conn = db_.acquire();
  // True when the tenant already has this operation id recorded by a different user or on a
  // different device; records by this user on this device do not count.
  auto stmt = conn->prepare(
      "SELECT 1 FROM sync_operations WHERE tenant_id = ? AND operation_id = ? "
      "AND (user_id <> ? OR device_id <> ?) LIMIT 1");
  stmt.bind_all(scope.tenant_id(), operation_id, scope.user_id(), device_id);
  return stmt.step();
}

std::optional<std::string> Repository::operation_outcome(const TenantScope& scope,
                                                         const std::string& operation_id) {
  auto conn = db_.acquire();
  // Among several records of one operation id (one per idempotency key), the earliest recorded
  // wins, with ties broken by idempotency key. Only the scope user's records are considered.
  auto stmt = conn->prepare(
      "SELECT outcome FROM sync_operations WHERE tenant_id = ? AND operation_id = ? AND user_id = ? "
      "ORDER BY recorded_at, idempotency_key LIMIT 1");
  stmt.bind_all(scope.tenant_id(), operation_id, scope.user_id());
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

void Repository::record_operation(const TenantScope& scope, const OperationRecord& r, TimeMs now) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "INSERT INTO sync_operations (tenant_id, idempotency_key, operation_id, kind, user_id, device_id, "
      "branch_id, sequence_number, outcome, code, reason, entity_type, entity_id, conflict_state, "
      "conflict_id, "
      "field_conflicts, clock_suspect, recorded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?)");
  // The user id and recorded time come from the scope and now; the record's own user_id field is
  // not written.
  stmt.bind_all(scope.tenant_id(), r.idempotency_key, r.operation_id, r.kind, scope.user_id(), r.device_id,
                r.branch_id, r.sequence_number, r.outcome, r.code, r.reason, r.entity_type, r.entity_id,
                r.conflict_state, r.conflict_id, db::dump_json(r.field_conflicts), r.clock_suspect, now)
      .run();
}

bool Repository::branch_of_tenant(const TenantScope& scope, const std::string& branch_id) {
  auto conn = db_.acquire();
  // A branch counts only when it belongs to the scope's tenant; a branch id of another tenant
  // yields false.
  auto stmt = conn->prepare("SELECT 1 FROM branches WHERE id = ? AND tenant_id = ?");
  stmt.bind_all(branch_id, scope.tenant_id());
  return stmt.step();
}

std::optional<EntityRow> Repository::entity(const TenantScope& scope, const std::string& entity_type,
                                            const std::string& entity_id) {
  // Deleted rows are returned too, with deleted_at set; types with an entity store never reach
  // sync_entities.
  if (const auto* store = find_entity_store(entity_type)) return store->find(db_, scope, entity_id);
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kEntityColumns +
                            " FROM sync_entities WHERE tenant_id = ? AND entity_type = ? AND entity_id = ?");
  stmt.bind_all(scope.tenant_id(), entity_type, entity_id);
  if (!stmt.step()) return std::nullopt;
  return entity_from(stmt);
}

std::optional<EntityRow> Repository::entity_by_key(const TenantScope& scope, const std::string& entity_type,
                                                   const std::string& natural_key) {
  // Rows of an area's own table have no natural key.
  if (find_entity_store(entity_type)) return std::nullopt;
  auto conn = db_.acquire();
  // Only live rows are matched; when several share a natural key, the earliest created, then the
  // lowest id, is returned.
  auto stmt = conn->prepare(std::string("SELECT ") + kEntityColumns +
                            " FROM sync_entities WHERE tenant_id = ? AND entity_type = ? AND natural_key = ? "
                            "AND deleted_at IS NULL ORDER BY created_at, entity_id LIMIT 1");
  stmt.bind_all(scope.tenant_id(), entity_type, natural_key);
  if (!stmt.step()) return std::nullopt;
  return entity_from(stmt);
}

std::vector<EntityRow> Repository::live_entities_mentioning(const TenantScope& scope,
                                                            const std::string& entity_type,
                                                            const std::string& text) {
  auto conn = db_.acquire();
  // Searches only sync_entities, so types with an entity store never match. The text, run through
  // db::like_pattern, is matched against each live row's serialized JSON document with backslash
  // as the escape character, and results come back in entity id order.
  auto stmt =
      conn->prepare(std::string("SELECT ") + kEntityColumns +
                    " FROM sync_entities WHERE tenant_id = ? AND entity_type = ? AND deleted_at IS NULL "
                    "AND document LIKE ? ESCAPE '\\' ORDER BY entity_id");
  stmt.bind_all(scope.tenant_id(), entity_type, db::like_pattern(text));
  std::vector<EntityRow> out;
  while (stmt.step()) out.push_back(entity_from(stmt));
  return out;
}

void Repository::insert_entity(const TenantScope& scope, const EntityRow& row, TimeMs now) {
  // A store row gets the scope user as creator when none is set, and both of its timestamps are
  // set to now, whatever the row carried.
  if (const auto* store = find_entity_store(row.entity_type)) {
    EntityRow made = row;
    if (made.created_by_user_id.empty()) made.created_by_user_id = scope.user_id();
    made.created_at = now;
    made.updated_at = now;
    store->insert(db_, scope, made);
    return;
  }
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "INSERT INTO sync_entities (tenant_id, entity_type, entity_id, natural_key, document, field_clocks, "
      "deleted_at, created_by_operation_id, updated_by_operation_id, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // The row's own created_at and updated_at are ignored; both are written as now.
  stmt.bind_all(scope.tenant_id(), row.entity_type, row.entity_id, row.natural_key,
                db::dump_json(row.document), db::dump_json(row.field_clocks), row.deleted_at,
                row.created_by_operation_id, row.updated_by_operation_id, now, now)
      .run();
}

void Repository::update_entity(const TenantScope& scope, const EntityRow& row, TimeMs now) {
  if (const auto* store = find_entity_store(row.entity_type)) {
    // Only updated_at is overwritten here; the rest of the row is passed to the store as given.
    EntityRow changed = row;
    changed.updated_at = now;
    store->update(db_, scope, changed);
    return;
  }
  auto conn = db_.acquire();
  // The natural key and the creating operation and time are never changed by an update. A deletion
  // is written by setting deleted_at and deleted_by_operation_id on the row.
  auto stmt = conn->prepare(
      "UPDATE sync_entities SET document = ?, field_clocks = ?, deleted_at = ?, deleted_by_operation_id = ?, "
      "updated_by_operation_id = ?, updated_at = ? WHERE tenant_id = ? AND entity_type = ? AND entity_id = "
      "?");
  stmt.bind_all(db::dump_json(row.document), db::dump_json(row.field_clocks), row.deleted_at,
                row.deleted_by_operation_id, row.updated_by_operation_id, now, scope.tenant_id(),
                row.entity_type, row.entity_id)
      .run();
}

void Repository::add_conflict(const TenantScope& scope, const ConflictRow& c) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "INSERT INTO sync_conflicts (tenant_id, conflict_id, operation_id, category, status, entity_type, "
      "entity_id, "
      "field, server_value, client_value, server_clock, client_clock, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  stmt.bind_all(scope.tenant_id(), c.conflict_id, c.operation_id, c.category, c.status, c.entity_type,
                c.entity_id, c.field, dump_optional(c.server_value), dump_optional(c.client_value),
                c.server_clock, c.client_clock, c.created_at)
      .run();
}

std::optional<ConflictRow> Repository::conflict(const TenantScope& scope, const std::string& conflict_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT conflict_id, operation_id, category, status, entity_type, entity_id, field, server_value, "
      "client_value, server_clock, client_clock, created_at FROM sync_conflicts "
      "WHERE tenant_id = ? AND conflict_id = ?");
  stmt.bind_all(scope.tenant_id(), conflict_id);
  if (!stmt.step()) return std::nullopt;
  ConflictRow c;
  c.conflict_id = stmt.text(0);
  c.operation_id = stmt.text(1);
  c.category = stmt.text(2);
  c.status = stmt.text(3);
  c.entity_type = stmt.text(4);
  c.entity_id = stmt.text(5);
  c.field = stmt.opt_text(6);
  // A NULL column reads as JSON null without being parsed.
  c.server_value = stmt.is_null(7) ? Json(nullptr) : db::parse_json_column(stmt.text(7), Json(nullptr));
  c.client_value = stmt.is_null(8) ? Json(nullptr) : db::parse_json_column(stmt.text(8), Json(nullptr));
  c.server_clock = stmt.opt_text(9);
  c.client_clock = stmt.opt_text(10);
  c.created_at = stmt.int64(11);
  return c;
}

// --- Change log ----------------------------------------------------------------------------

std::int64_t Repository::append_change(const TenantScope& scope, const std::string& entity_type,
                                       const std::string& entity_id, const std::string& action,
                                       const std::vector<std::string>& changed_fields,
                                       const std::string& operation_id, TimeMs now,
                                       const std::optional<std::string>& moved_from_patient) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  // The head row is locked until the end of the transaction, so a later event id is never
  // visible before an earlier one: readers that resume after an id miss nothing.
  std::int64_t event_id = 0;
  {
    // A tenant's first event inserts the head at 1; each later one adds one and returns the new
    // value, so a head at 41 gives event 42. Event ids are thus counted per tenant, starting from
    // 1.
    auto stmt = conn->prepare(
        "INSERT INTO sync_change_heads (tenant_id, last_event_id) VALUES (?, 1) "
        "ON CONFLICT (tenant_id) DO UPDATE SET last_event_id = sync_change_heads.last_event_id + 1 "
        "RETURNING last_event_id");
    stmt.bind(1, scope.tenant_id());
    stmt.step();
    event_id = stmt.int64(0);
  }
  {
    auto stmt = conn->prepare(
        "INSERT INTO sync_change_log (tenant_id, event_id, entity_type, entity_id, action, changed_fields, "
        "operation_id, created_at, moved_from_patient_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // changed_fields is stored as a JSON array of strings, and moved_from_patient is NULL for any
    // event that is not a move between patients.
    stmt.bind_all(scope.tenant_id(), event_id, entity_type, entity_id, action,
                  db::dump_json(Json(changed_fields)), operation_id, now, moved_from_patient)
        .run();
  }
  tx.commit();
  return event_id;
}

std::vector<ChangeEvent> Repository::changes_after(const TenantScope& scope, std::int64_t after_event_id,
                                                   std::int64_t limit) {
  // The limit is clamped to 1 through 1000, so a zero or negative limit still returns one event.
  // The pull route asks for its limit plus one, at most 501, to learn whether more events follow.
  limit = std::clamp<std::int64_t>(limit, 1, 1000);
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT event_id, entity_type, entity_id, action, changed_fields, operation_id, created_at, "
      "moved_from_patient_id FROM sync_change_log WHERE tenant_id = ? AND event_id > ? ORDER BY event_id "
      "LIMIT ?");
  stmt.bind_all(scope.tenant_id(), after_event_id, limit);
  std::vector<ChangeEvent> out;
  while (stmt.step()) {
    ChangeEvent e;
    e.event_id = stmt.int64(0);
    e.entity_type = stmt.text(1);
    e.entity_id = stmt.text(2);
    e.action = stmt.text(3);
    // Entries of changed_fields that are not strings are dropped.
    for (const auto& field : db::parse_json_column(stmt.text(4), Json::array()))
      if (field.is_string()) e.changed_fields.push_back(field.get<std::string>());
    e.operation_id = stmt.text(5);
    e.created_at = stmt.int64(6);
    // NULL for events that moved no entity between patients.
    e.moved_from_patient = stmt.opt_text(7);
    out.push_back(std::move(e));
  }
  return out;
}

// --- Telemetry -----------------------------------------------------------------------------

bool Repository::record_telemetry(const TenantScope& scope, const TelemetryReport& report, TimeMs now,
                                  std::int64_t max_reports, TimeMs window) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  {
    // The reporter's count of this window, this report included (a new window when the last one
    // is over); the row stays locked until the end of the transaction.
    auto stmt = conn->prepare(
        "INSERT INTO sync_telemetry_reporters (tenant_id, user_id, window_started_at, reports) "
        "VALUES (?, ?, ?, 1) ON CONFLICT (tenant_id, user_id) DO UPDATE SET "
        "reports = CASE WHEN sync_telemetry_reporters.window_started_at <= ? THEN 1 "
        "ELSE sync_telemetry_reporters.reports + 1 END, "
        "window_started_at = CASE WHEN sync_telemetry_reporters.window_started_at <= ? "
        "THEN excluded.window_started_at ELSE sync_telemetry_reporters.window_started_at END "
        "RETURNING reports");
    // New rows start their window at now, and in both CASEs the cutoff now minus window decides
    // whether the stored window is over. With a window of 60000, a window started at 1000 and
    // reported into at 70000 is over (1000 <= 10000), so the count restarts at 1 from 70000.
    // Reported into at 30000, it is not over, and the count goes up by one.
    stmt.bind_all(scope.tenant_id(), scope.user_id(), now, now - window, now - window);
    stmt.step();
    if (stmt.int64(0) > max_reports) return false;  // rolled back: the count stays at the bound
  }
  for (const auto& counter : report.counters) {
    auto stmt = conn->prepare(
        "INSERT INTO sync_telemetry_counters (tenant_id, runtime, event, reason, count, first_reported_at, "
        "last_reported_at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (tenant_id, runtime, event, reason) "
        "DO UPDATE SET count = sync_telemetry_counters.count + excluded.count, "
        "last_reported_at = excluded.last_reported_at");
    // Counters add the reported count to the stored one, while first_reported_at keeps its value
    // from the first insert.
    stmt.bind_all(scope.tenant_id(), report.runtime, counter.event, counter.reason, counter.count, now, now)
        .run();
  }
  for (const auto& [gauge, value] : report.gauges) {
    auto stmt = conn->prepare(
        "INSERT INTO sync_telemetry_gauges (tenant_id, runtime, gauge, value, reported_at) VALUES (?, ?, ?, "
        "?, ?) "
        "ON CONFLICT (tenant_id, runtime, gauge) DO UPDATE SET value = excluded.value, "
        "reported_at = excluded.reported_at");
    // Gauges keep only the latest value and its time.
    stmt.bind_all(scope.tenant_id(), report.runtime, gauge, value, now).run();
  }
  tx.commit();
  return true;
}

std::vector<TelemetryCounter> Repository::telemetry_counters(const TenantScope& scope,
                                                             const std::string& runtime) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT event, reason, count FROM sync_telemetry_counters WHERE tenant_id = ? AND runtime = ? "
      "ORDER BY event, reason");
  stmt.bind_all(scope.tenant_id(), runtime);
  std::vector<TelemetryCounter> out;
  while (stmt.step()) out.push_back({stmt.text(0), stmt.text(1), stmt.int64(2)});
  return out;
}

std::vector<std::pair<std::string, std::int64_t>> Repository::telemetry_gauges(const TenantScope& scope,
                                                                               const std::string& runtime) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT gauge, value FROM sync_telemetry_gauges WHERE tenant_id = ? AND runtime = ? ORDER BY gauge");
  stmt.bind_all(scope.tenant_id(), runtime);
  std::vector<std::pair<std::string, std::int64_t>> out;
  while (stmt.step()) out.emplace_back(stmt.text(0), stmt.int64(1));
  return out;
}

}  // namespace n6::service::sync
