/*
 * Supplies the sign-in area's schema as ordered migration steps. Step 1 creates the sign-in code,
 * session and invitation tables, step 2 indexes unrevoked sessions by expiry, and step 3 adds the
 * per-user sign-in history that stores only the parsed device fields.
 */
#include "auth/auth_area.hpp"

namespace n6::service::auth {

std::vector<db::MigrationStep> migrations() {
  // The partial unique index over active code hashes allows at most one active row per hash, which
  // is what makes replace_sign_in_code fail with a constraint error when a fresh code collides;
  // revoked or locked rows may share a hash.
  return {
      {1, R"sql(
CREATE TABLE sign_in_codes (
  id TEXT PRIMARY KEY,
  membership_id TEXT NOT NULL REFERENCES memberships(id),
  code_hash TEXT NOT NULL,
  status TEXT NOT NULL,
  failed_attempts BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX sign_in_codes_active ON sign_in_codes(code_hash) WHERE status = 'active';
CREATE INDEX sign_in_codes_membership ON sign_in_codes(membership_id);
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  csrf_hash TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  kind TEXT NOT NULL,
  tenant_id TEXT,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT,
  client_address TEXT
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE invitations (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  email TEXT NOT NULL,
  name TEXT NOT NULL,
  role_id TEXT NOT NULL REFERENCES roles(id),
  token_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  accepted_at BIGINT
);
)sql",
       1},
      {2, "CREATE INDEX sessions_expiry ON sessions(expires_at) WHERE revoked_at IS NULL;", 2},
      // What each sign-in came from, as read from its user agent (the agent itself is not kept).
      {3, R"sql(
CREATE TABLE sign_in_history (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  logged_in_at BIGINT NOT NULL,
  device_type TEXT NOT NULL,
  os TEXT NOT NULL,
  browser TEXT NOT NULL,
  device_label TEXT NOT NULL
);
CREATE INDEX sign_in_history_user ON sign_in_history(user_id, logged_in_at);
)sql"},
  };
}

}  // namespace n6::service::auth
