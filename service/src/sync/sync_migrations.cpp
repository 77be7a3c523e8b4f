/*
 * Defines the sync area's schema as numbered migration steps. Step 1 creates the device, policy
 * lease, operation, entity, conflict, change-head, change-log, and telemetry counter and gauge
 * tables. Step 2 adds the change log's moved-from-patient column, and step 3 adds the per-member
 * telemetry report window. Every table is keyed by tenant first, except two: sync_policy_leases,
 * whose key is its own id, and the sync_devices_device index, which makes a device id unique
 * across all tenants. JSON values such as documents, field clocks and changed fields are kept as
 * TEXT, and times as BIGINT.
 */
#include "sync/sync_area.hpp"

namespace n6::service::sync {

// Steps are listed in ascending number, and later steps build on earlier ones. Step 2 alters
// sync_change_log, which only step 1 creates, so a new step takes the next number after the last
// one.
std::vector<db::MigrationStep> migrations() {
  // sync_change_heads holds one row per tenant with the last event id handed out, which the
  // repository increments to number sync_change_log rows. sync_operations is keyed by idempotency
  // key, with operation_id only indexed, so one operation id can appear under several keys.
  return {
      {1, R"sql(
CREATE TABLE sync_devices (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  device_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  label TEXT,
  pending_operation_count BIGINT NOT NULL DEFAULT 0,
  registered_at BIGINT NOT NULL,
  last_seen_at BIGINT,
  last_sync_at BIGINT,
  revoked_at BIGINT,
  revoked_by_user_id TEXT,
  PRIMARY KEY (tenant_id, device_id)
);
CREATE UNIQUE INDEX sync_devices_device ON sync_devices(device_id);
CREATE INDEX sync_devices_user ON sync_devices(tenant_id, user_id);
CREATE TABLE sync_policy_leases (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  device_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  config_version BIGINT NOT NULL,
  ruleset_version BIGINT NOT NULL,
  issued_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT
);
CREATE INDEX sync_policy_leases_device ON sync_policy_leases(tenant_id, device_id, issued_at);
CREATE TABLE sync_operations (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  idempotency_key TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  branch_id TEXT,
  sequence_number BIGINT,
  outcome TEXT NOT NULL,
  code TEXT,
  reason TEXT,
  entity_type TEXT,
  entity_id TEXT,
  conflict_state TEXT,
  conflict_id TEXT,
  field_conflicts TEXT NOT NULL,
  clock_suspect BIGINT NOT NULL DEFAULT 0,
  recorded_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, idempotency_key)
);
CREATE INDEX sync_operations_operation ON sync_operations(tenant_id, operation_id);
CREATE TABLE sync_entities (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  natural_key TEXT,
  document TEXT NOT NULL,
  field_clocks TEXT NOT NULL,
  deleted_at BIGINT,
  created_by_operation_id TEXT NOT NULL,
  updated_by_operation_id TEXT NOT NULL,
  deleted_by_operation_id TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, entity_type, entity_id)
);
CREATE INDEX sync_entities_natural_key ON sync_entities(tenant_id, entity_type, natural_key);
CREATE TABLE sync_conflicts (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  conflict_id TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  category TEXT NOT NULL,
  status TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  field TEXT,
  server_value TEXT,
  client_value TEXT,
  server_clock TEXT,
  client_clock TEXT,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, conflict_id)
);
CREATE INDEX sync_conflicts_entity ON sync_conflicts(tenant_id, entity_type, entity_id, created_at);
CREATE TABLE sync_change_heads (
  tenant_id TEXT PRIMARY KEY REFERENCES tenants(id),
  last_event_id BIGINT NOT NULL
);
CREATE TABLE sync_change_log (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  event_id BIGINT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  action TEXT NOT NULL,
  changed_fields TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, event_id)
);
CREATE TABLE sync_telemetry_counters (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  runtime TEXT NOT NULL,
  event TEXT NOT NULL,
  reason TEXT NOT NULL,
  count BIGINT NOT NULL,
  first_reported_at BIGINT NOT NULL,
  last_reported_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, runtime, event, reason)
);
CREATE TABLE sync_telemetry_gauges (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  runtime TEXT NOT NULL,
  gauge TEXT NOT NULL,
  value BIGINT NOT NULL,
  reported_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, runtime, gauge)
);
)sql"},
      // Where an update moved an entity from: the patient it named before.
      {2, R"sql(
ALTER TABLE sync_change_log ADD COLUMN moved_from_patient_id TEXT;
)sql"},
      // How many offline telemetry reports each member sent in the current window.
      {3, R"sql(
CREATE TABLE sync_telemetry_reporters (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  user_id TEXT NOT NULL,
  window_started_at BIGINT NOT NULL,
  reports BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, user_id)
);
)sql"},
  };
}

}  // namespace n6::service::sync
