/*
 * Declares the tenancy area's schema as numbered migration steps. Step 1 creates tenants,
 * branches, users, roles, memberships and support sessions with their indexes, and step 2 adds the
 * clinic profile columns, a member's PIN reset time and a tenant-and-role index. Times are stored
 * as BIGINT milliseconds, and archival or ending is a nullable time column rather than a deleted
 * row. Role slugs are unique per tenant. A user holds at most one membership per tenant, because
 * memberships are unique on (tenant_id, user_id).
 */
#include "tenancy/tenancy_area.hpp"

namespace n6::service::tenancy {

std::vector<db::MigrationStep> migrations() {
  // Step 2 gives default_currency NOT NULL with a default, so tenants that existed before it read
  // 'ILS'. The other added columns start out NULL.
  return {
      {1, R"sql(
CREATE TABLE tenants (
  id TEXT PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  business_template TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE branches (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  name TEXT NOT NULL,
  is_default BIGINT NOT NULL DEFAULT 0,
  archived_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX branches_tenant ON branches(tenant_id, created_at);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT UNIQUE,
  display_name TEXT,
  password_hash TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  created_at BIGINT NOT NULL
);
CREATE TABLE roles (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  slug TEXT NOT NULL,
  display_name TEXT NOT NULL,
  is_platform_default BIGINT NOT NULL DEFAULT 0,
  patient_scope TEXT NOT NULL DEFAULT 'all',
  permissions TEXT NOT NULL,
  archived_at BIGINT,
  created_at BIGINT NOT NULL,
  UNIQUE (tenant_id, slug)
);
CREATE TABLE memberships (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  role_id TEXT NOT NULL REFERENCES roles(id),
  branch_id TEXT REFERENCES branches(id),
  name TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  UNIQUE (tenant_id, user_id)
);
CREATE INDEX memberships_user ON memberships(user_id, created_at);
CREATE TABLE support_sessions (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  kind TEXT NOT NULL,
  admin_email TEXT NOT NULL,
  mode TEXT NOT NULL,
  started_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  ended_at BIGINT
);
CREATE INDEX support_sessions_tenant ON support_sessions(tenant_id);
)sql",
       1},
      // The clinic profile beside the name, and when a member's offline PIN was last reset.
      {2, R"sql(
ALTER TABLE tenants ADD COLUMN phone TEXT;
ALTER TABLE tenants ADD COLUMN city TEXT;
ALTER TABLE tenants ADD COLUMN region TEXT;
ALTER TABLE tenants ADD COLUMN default_currency TEXT NOT NULL DEFAULT 'ILS';
ALTER TABLE memberships ADD COLUMN pin_reset_at BIGINT;
CREATE INDEX memberships_tenant_role ON memberships(tenant_id, role_id);
)sql"},
  };
}

}  // namespace n6::service::tenancy
