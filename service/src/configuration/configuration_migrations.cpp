/*
 * Declares the configuration area's schema as a single migration step. config_versions keeps every
 * published override set, keyed by tenant and version number. config_drafts holds one draft per
 * tenant with its base version and a lock counter. user_preferences holds one override object per
 * tenant and user, all stored as JSON text.
 */
#include "configuration/configuration_area.hpp"

namespace n6::service::configuration {

std::vector<db::MigrationStep> migrations() {
  return {
      {1, R"sql(
CREATE TABLE config_versions (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  version_number BIGINT NOT NULL,
  version_id TEXT NOT NULL,
  overrides TEXT NOT NULL,
  published_at BIGINT NOT NULL,
  published_by TEXT,
  note TEXT,
  PRIMARY KEY (tenant_id, version_number)
);
CREATE TABLE config_drafts (
  tenant_id TEXT PRIMARY KEY REFERENCES tenants(id),
  overrides TEXT NOT NULL,
  base_version_number BIGINT NOT NULL,
  lock_version BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  updated_by TEXT
);
CREATE TABLE user_preferences (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  overrides TEXT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, user_id)
);
)sql",
       1},
  };
}

}  // namespace n6::service::configuration
