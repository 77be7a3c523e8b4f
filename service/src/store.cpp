/*
 * Keeps the service's durable state in a pooled SQL database: tenants with their roles and
 * branches, users and memberships, sign-in codes, sessions, configuration versions and drafts,
 * user preferences, support sessions, notifications and invitations. migrate() must run before any
 * other call, because it creates the schema; ping() reports healthy only once the newest migration
 * is recorded. Every method acquires its own connection, and changes that touch several rows run
 * in a Transaction that is committed at the end. JSON columns are stored as compact text and read
 * back leniently, with a fallback value for text that does not parse. The list methods return a
 * total count for the filter together with one page of items.
 */
#include "store.hpp"

#include <algorithm>

#include "config_keys.hpp"
#include "permissions.hpp"
#include "security.hpp"

namespace n6::service {

using db::Null;
using db::Transaction;

namespace {

// number is the version recorded in schema_migrations; sql may hold several statements, and all of
// them go to exec together.
struct Migration {
  int number;
  const char* sql;
};

// Numbered migrations; each runs once, in one transaction, in order.
const std::vector<Migration>& migrations() {
  // Numbers must increase, and the last entry must be the newest. ping compares the stored maximum
  // with back().number, and a migration whose number is already recorded is skipped, so changing
  // an applied entry's SQL has no effect on an existing database. New changes go in a new entry.
  static const std::vector<Migration> list = {
      {1, R"sql(
CREATE TABLE tenants (
  id TEXT PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  business_template TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE branches (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  archived_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX branches_tenant ON branches(tenant_id, created_at);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT UNIQUE,
  display_name TEXT,
  password_hash TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  created_at INTEGER NOT NULL
);
CREATE TABLE roles (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  slug TEXT NOT NULL,
  display_name TEXT NOT NULL,
  is_platform_default INTEGER NOT NULL DEFAULT 0,
  patient_scope TEXT NOT NULL DEFAULT 'all',
  permissions TEXT NOT NULL,
  archived_at INTEGER,
  created_at INTEGER NOT NULL,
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
  created_at INTEGER NOT NULL,
  UNIQUE (tenant_id, user_id)
);
CREATE INDEX memberships_user ON memberships(user_id, created_at);
CREATE TABLE sign_in_codes (
  id TEXT PRIMARY KEY,
  membership_id TEXT NOT NULL REFERENCES memberships(id),
  code_hash TEXT NOT NULL,
  status TEXT NOT NULL,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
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
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked_at INTEGER,
  client_address TEXT
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE config_versions (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  version_number INTEGER NOT NULL,
  version_id TEXT NOT NULL,
  overrides TEXT NOT NULL,
  published_at INTEGER NOT NULL,
  published_by TEXT,
  note TEXT,
  PRIMARY KEY (tenant_id, version_number)
);
CREATE TABLE config_drafts (
  tenant_id TEXT PRIMARY KEY REFERENCES tenants(id),
  overrides TEXT NOT NULL,
  base_version_number INTEGER NOT NULL,
  lock_version INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by TEXT
);
CREATE TABLE user_preferences (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  overrides TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (tenant_id, user_id)
);
CREATE TABLE support_sessions (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  kind TEXT NOT NULL,
  admin_email TEXT NOT NULL,
  mode TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  ended_at INTEGER
);
CREATE INDEX support_sessions_tenant ON support_sessions(tenant_id);
CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  type TEXT NOT NULL,
  subject_en TEXT NOT NULL,
  subject_ar TEXT NOT NULL,
  payload TEXT NOT NULL,
  required_permissions TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE notification_recipients (
  id TEXT PRIMARY KEY,
  notification_id TEXT NOT NULL REFERENCES notifications(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  read_at INTEGER
);
CREATE INDEX notification_recipients_user ON notification_recipients(user_id);
CREATE TABLE invitations (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  email TEXT NOT NULL,
  name TEXT NOT NULL,
  role_id TEXT NOT NULL REFERENCES roles(id),
  token_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  accepted_at INTEGER
);
)sql"},
      {2, R"sql(
CREATE INDEX sessions_expiry ON sessions(expires_at) WHERE revoked_at IS NULL;
CREATE INDEX notifications_tenant ON notifications(tenant_id, created_at);
)sql"},
  };
  return list;
}

// Parses without throwing, because allow_exceptions is false. Malformed text such as "{bad" yields
// fallback, but valid JSON of another type is returned as it is, so callers still check the type.
Json parse_json_column(const std::string& text, Json fallback) {
  auto value = Json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

// Compact output (indent -1), and invalid UTF-8 is replaced with U+FFFD instead of throwing, so
// any value can be written to a text column.
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A non-array value gives an empty list, and non-string elements are skipped: '["a",1,"b"]' gives
// {a, b} and '{}' gives {}.
std::vector<std::string> parse_permissions(const std::string& text) {
  std::vector<std::string> out;
  auto value = parse_json_column(text, Json::array());
  if (value.is_array())
    for (const auto& p : value)
      if (p.is_string()) out.push_back(p.get<std::string>());
  return out;
}

// A LIKE pattern that matches `q` literally anywhere (escape character '\').
std::string like_pattern(const std::string& q) {
  // Example: q = 50%_a gives %50\%\_a%. An empty q gives %%, which matches every non-null value,
  // so an empty search lists everything.
  std::string out = "%";
  for (char c : q) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

// An absent value becomes JSON null rather than a missing key, so list items always have the same
// keys.
Json opt_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// pool_size connections are shared by all methods. Each method holds one in a local for as long as
// it runs.
Store::Store(const std::string& path, std::size_t pool_size) : db_(path, pool_size) {}

int Store::migrate() {
  // The bookkeeping table is created first, so the version lookup also works on an empty database.
  auto conn = db_.acquire();
  conn->exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT "
      "NULL)");
  for (const auto& migration : migrations()) {
    // Each migration is checked and applied inside its own transaction, so migrations committed
    // earlier stay applied whatever happens to a later one.
    Transaction tx(*conn);
    bool applied = false;
    {
      auto stmt = conn->prepare("SELECT 1 FROM schema_migrations WHERE version = ?");
      stmt.bind(1, migration.number);
      applied = stmt.step();
    }
    if (!applied) {
      conn->exec(migration.sql);
      auto stmt = conn->prepare(
          "INSERT INTO schema_migrations (version, applied_at) VALUES (?, strftime('%s','now') * 1000)");
      stmt.bind(1, migration.number);
      stmt.run();
    }
    tx.commit();
  }
  // COALESCE makes an empty table report 0. After both current migrations have been applied, this
  // returns 2.
  auto stmt = conn->prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  stmt.step();
  return static_cast<int>(stmt.int64(0));
}

// Reports the highest recorded version without applying anything; it fails if schema_migrations
// does not exist yet.
int Store::schema_version() {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  stmt.step();
  return static_cast<int>(stmt.int64(0));
}

// True only when the database answers and is fully migrated. A lower version, or any exception
// while reading it (for example, no schema_migrations table yet), reports false.
bool Store::ping() {
  try {
    return schema_version() == migrations().back().number;
  } catch (const std::exception&) {
    return false;
  }
}

// email, display_name and password_hash are nullable columns, hence opt_text, while id and status
// are NOT NULL. The comparison is an exact equality on the stored email.
std::optional<UserRow> Store::find_user_by_email(const std::string& email) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare("SELECT id, email, display_name, password_hash, status FROM users WHERE email = ?");
  stmt.bind(1, email);
  if (!stmt.step()) return std::nullopt;
  return UserRow{stmt.text(0), stmt.opt_text(1), stmt.opt_text(2), stmt.opt_text(3), stmt.text(4)};
}

namespace {
// Shared select for the two code lookups. The trailing space lets callers append their WHERE
// clause, and the column order must match the indices in read_code.
constexpr const char* kCodeSelect =
    "SELECT c.id, c.membership_id, m.user_id, m.tenant_id, c.code_hash, m.status, u.status, "
    "c.failed_attempts "
    "FROM sign_in_codes c JOIN memberships m ON m.id = c.membership_id JOIN users u ON u.id = m.user_id ";

// Reads by position: index 5 is the membership status and 6 the user status, so the caller sees
// both alongside the code.
CodeRow read_code(db::Statement& stmt) {
  return CodeRow{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3),
                 stmt.text(4), stmt.text(5), stmt.text(6), stmt.int64(7)};
}
}  // namespace

// The partial unique index sign_in_codes_active allows at most one active row per hash, so the
// first step is the only match.
std::optional<CodeRow> Store::find_active_code(const std::string& code_hash) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string(kCodeSelect) + "WHERE c.code_hash = ? AND c.status = 'active'");
  stmt.bind(1, code_hash);
  if (!stmt.step()) return std::nullopt;
  return read_code(stmt);
}

// Active codes of all the user's memberships, across tenants, in no particular order.
std::vector<CodeRow> Store::active_codes_for_user(const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string(kCodeSelect) + "WHERE m.user_id = ? AND c.status = 'active'");
  stmt.bind(1, user_id);
  std::vector<CodeRow> out;
  while (stmt.step()) out.push_back(read_code(stmt));
  return out;
}

// The increment and the lock run in one transaction, so the lock compares the count that was just
// written. It returns true only on the call that moves the code from active to locked. With
// lock_after 3, the third failure returns true, and a fourth finds the status 'locked' and returns
// false.
bool Store::record_code_failure(const std::string& code_id, std::int64_t lock_after) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  {
    auto stmt = conn->prepare("UPDATE sign_in_codes SET failed_attempts = failed_attempts + 1 WHERE id = ?");
    stmt.bind(1, code_id).run();
  }
  {
    auto stmt = conn->prepare(
        "UPDATE sign_in_codes SET status = 'locked' WHERE id = ? AND status = 'active' AND failed_attempts "
        ">= ?");
    stmt.bind_all(code_id, lock_after).run();
  }
  // changes() here counts the rows of the last statement only, the lock update, not the increment.
  bool locked = conn->changes() > 0;
  tx.commit();
  return locked;
}

// The failed_attempts <> 0 guard skips the write when there is nothing to reset.
void Store::reset_code_failures(const std::string& code_id) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare("UPDATE sign_in_codes SET failed_attempts = 0 WHERE id = ? AND failed_attempts <> 0");
  stmt.bind(1, code_id).run();
}

// When replaces_token_hash is given, the old token is revoked and the new session is inserted in
// one transaction, with created_at as the revocation time. An old token that is already revoked is
// left untouched.
void Store::create_session(const NewSession& s, const std::optional<std::string>& replaces_token_hash) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  if (replaces_token_hash) {
    auto stmt =
        conn->prepare("UPDATE sessions SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL");
    stmt.bind_all(s.created_at, *replaces_token_hash).run();
  }
  {
    auto stmt = conn->prepare(
        "INSERT INTO sessions (id, token_hash, csrf_hash, user_id, kind, tenant_id, created_at, expires_at, "
        "client_address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    stmt.bind_all(s.id, s.token_hash, s.csrf_hash, s.user_id, s.kind, s.tenant_id, s.created_at, s.expires_at,
                  s.client_address)
        .run();
  }
  // Housekeeping: drop long-expired sessions of this user.
  {
    auto stmt = conn->prepare("DELETE FROM sessions WHERE user_id = ? AND expires_at < ?");
    // The cut-off is seven days before created_at, and TimeMs{7} keeps the multiplication in
    // TimeMs. With created_at 1,000,000,000,000 ms, rows with expires_at below 999,395,200,000 are
    // deleted, so recently expired sessions stay for a week.
    stmt.bind_all(s.user_id, s.created_at - TimeMs{7} * 24 * 3600 * 1000).run();
  }
  tx.commit();
}

// Matches only a session that is not revoked and whose expires_at is strictly after now;
// expires_at equal to now already counts as expired. The user comes from the same join, so one
// query serves both.
std::optional<SessionRow> Store::find_session(const std::string& token_hash, TimeMs now) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT s.id, s.user_id, s.kind, s.tenant_id, s.csrf_hash, s.created_at, s.expires_at, "
      "u.email, u.display_name, u.password_hash, u.status "
      "FROM sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.token_hash = ? AND s.revoked_at IS NULL AND s.expires_at > ?");
  stmt.bind_all(token_hash, now);
  if (!stmt.step()) return std::nullopt;
  SessionRow row;
  row.id = stmt.text(0);
  row.user_id = stmt.text(1);
  row.kind = stmt.text(2);
  row.tenant_id = stmt.opt_text(3);
  row.csrf_hash = stmt.text(4);
  row.created_at = stmt.int64(5);
  row.expires_at = stmt.int64(6);
  // The user's id is the session's user_id, and the user columns start at index 7.
  row.user = UserRow{row.user_id, stmt.opt_text(7), stmt.opt_text(8), stmt.opt_text(9), stmt.text(10)};
  return row;
}

// The revoked_at IS NULL guard keeps the first revocation time, so repeating the call changes
// nothing.
void Store::revoke_session(const std::string& session_id, TimeMs now) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL");
  stmt.bind_all(now, session_id).run();
}

// Revokes every live session of the user, whatever its kind or tenant, and keeps earlier
// revocation times.
void Store::revoke_user_sessions(const std::string& user_id, TimeMs now) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL");
  stmt.bind_all(now, user_id).run();
}

namespace {
// Steps a statement whose parameters are already bound; no row gives nullopt. The caller's select
// must list id, slug, display_name and business_template in that order.
std::optional<TenantRow> read_tenant(db::Statement& stmt) {
  if (!stmt.step()) return std::nullopt;
  return TenantRow{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3)};
}
}  // namespace

std::optional<TenantRow> Store::tenant(const std::string& tenant_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT id, slug, display_name, business_template FROM tenants WHERE id = ?");
  stmt.bind(1, tenant_id);
  return read_tenant(stmt);
}

std::optional<TenantRow> Store::tenant_by_slug(const std::string& slug) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT id, slug, display_name, business_template FROM tenants WHERE slug = ?");
  stmt.bind(1, slug);
  return read_tenant(stmt);
}

// Only an active membership matches. The role's permissions JSON is parsed leniently, so
// unparsable text gives an empty permission list.
std::optional<MembershipRow> Store::active_membership(const std::string& tenant_id,
                                                      const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT m.id, m.role_id, r.slug, r.permissions, m.status FROM memberships m "
      "JOIN roles r ON r.id = m.role_id WHERE m.tenant_id = ? AND m.user_id = ? AND m.status = 'active'");
  stmt.bind_all(tenant_id, user_id);
  if (!stmt.step()) return std::nullopt;
  return MembershipRow{stmt.text(0), tenant_id,    user_id,
                       stmt.text(1), stmt.text(2), parse_permissions(stmt.text(3)),
                       stmt.text(4)};
}

// The oldest active membership; rowid breaks ties between equal created_at values, so the choice
// is stable.
std::optional<std::string> Store::first_tenant_of(const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT tenant_id FROM memberships WHERE user_id = ? AND status = 'active' ORDER BY created_at, rowid "
      "LIMIT 1");
  stmt.bind(1, user_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

// The count and the page use the same filter, so total counts all matches and not just this page.
// The search is a substring match on the tenant's display name or slug.
ListResult Store::memberships(const std::string& user_id, const std::string& q, const Page& page) {
  auto conn = db_.acquire();
  ListResult out;
  const std::string pattern = like_pattern(q);
  {
    auto stmt = conn->prepare(
        "SELECT COUNT(*) FROM memberships m JOIN tenants t ON t.id = m.tenant_id "
        "WHERE m.user_id = ? AND m.status = 'active' AND (t.display_name LIKE ? ESCAPE '\\' OR t.slug LIKE ? "
        "ESCAPE '\\')");
    stmt.bind_all(user_id, pattern, pattern);
    stmt.step();
    out.total = stmt.int64(0);
  }
  auto stmt = conn->prepare(
      "SELECT m.id, t.id, t.slug, t.display_name, r.slug FROM memberships m "
      "JOIN tenants t ON t.id = m.tenant_id JOIN roles r ON r.id = m.role_id "
      "WHERE m.user_id = ? AND m.status = 'active' AND (t.display_name LIKE ? ESCAPE '\\' OR t.slug LIKE ? "
      "ESCAPE '\\') "
      "ORDER BY m.created_at, m.rowid LIMIT ? OFFSET ?");
  // For example, limit 20 and offset 40 return the third page of 20.
  stmt.bind_all(user_id, pattern, pattern, page.limit, page.offset);
  while (stmt.step())
    out.items.push_back({{"membershipId", stmt.text(0)},
                         {"tenantId", stmt.text(1)},
                         {"tenantSlug", stmt.text(2)},
                         {"tenantDisplayName", stmt.text(3)},
                         {"role", stmt.text(4)}});
  return out;
}

// include_deleted is bound as the first operand of (? OR archived_at IS NULL): true lists archived
// branches too, false only live ones. The default branch sorts first, then by creation order.
ListResult Store::branches(const std::string& tenant_id, bool include_deleted, const Page& page) {
  auto conn = db_.acquire();
  ListResult out;
  {
    auto stmt =
        conn->prepare("SELECT COUNT(*) FROM branches WHERE tenant_id = ? AND (? OR archived_at IS NULL)");
    stmt.bind_all(tenant_id, include_deleted);
    stmt.step();
    out.total = stmt.int64(0);
  }
  auto stmt = conn->prepare(
      "SELECT id, name, is_default, archived_at, created_at FROM branches WHERE tenant_id = ? "
      "AND (? OR archived_at IS NULL) ORDER BY is_default DESC, created_at, rowid LIMIT ? OFFSET ?");
  stmt.bind_all(tenant_id, include_deleted, page.limit, page.offset);
  while (stmt.step()) {
    Json branch = {{"id", stmt.text(0)},
                   {"tenantId", tenant_id},
                   {"name", stmt.text(1)},
                   {"isDefault", stmt.int64(2) != 0},
                   {"createdAt", iso_time(stmt.int64(4))}};
    // archivedAt is always present, null for a live branch, so every item has the same keys.
    branch["archivedAt"] = stmt.is_null(3) ? Json(nullptr) : Json(iso_time(stmt.int64(3)));
    out.items.push_back(std::move(branch));
  }
  return out;
}

// An archived branch counts as not belonging to the tenant.
bool Store::branch_in_tenant(const std::string& tenant_id, const std::string& branch_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT 1 FROM branches WHERE id = ? AND tenant_id = ? AND archived_at IS NULL");
  stmt.bind_all(branch_id, tenant_id);
  return stmt.step();
}

// Built-in roles (is_platform_default 1) sort first, then by creation. The search matches the slug
// or the display name, and include_deleted works as in branches.
ListResult Store::roles(const std::string& tenant_id, bool include_deleted, const std::string& q,
                        const Page& page) {
  auto conn = db_.acquire();
  ListResult out;
  const std::string pattern = like_pattern(q);
  {
    auto stmt = conn->prepare(
        "SELECT COUNT(*) FROM roles WHERE tenant_id = ? AND (? OR archived_at IS NULL) "
        "AND (slug LIKE ? ESCAPE '\\' OR display_name LIKE ? ESCAPE '\\')");
    stmt.bind_all(tenant_id, include_deleted, pattern, pattern);
    stmt.step();
    out.total = stmt.int64(0);
  }
  auto stmt = conn->prepare(
      "SELECT id, slug, display_name, is_platform_default, patient_scope, permissions, archived_at, "
      "created_at "
      "FROM roles WHERE tenant_id = ? AND (? OR archived_at IS NULL) "
      "AND (slug LIKE ? ESCAPE '\\' OR display_name LIKE ? ESCAPE '\\') "
      "ORDER BY is_platform_default DESC, created_at, rowid LIMIT ? OFFSET ?");
  stmt.bind_all(tenant_id, include_deleted, pattern, pattern, page.limit, page.offset);
  while (stmt.step()) {
    Json role = {{"id", stmt.text(0)},
                 {"slug", stmt.text(1)},
                 {"displayName", stmt.text(2)},
                 {"isPlatformDefault", stmt.int64(3) != 0},
                 {"patientScope", stmt.text(4)},
                 {"permissions", parse_permissions(stmt.text(5))},
                 {"createdAt", iso_time(stmt.int64(7))}};
    role["archivedAt"] = stmt.is_null(6) ? Json(nullptr) : Json(iso_time(stmt.int64(6)));
    out.items.push_back(std::move(role));
  }
  return out;
}

// Unlike memberships(), this lists memberships of any status. COALESCE turns a missing email into
// '', so a member without one still matches an empty q, or a q that hits the name or role slug.
ListResult Store::members(const std::string& tenant_id, const std::string& q, const Page& page) {
  auto conn = db_.acquire();
  ListResult out;
  const std::string pattern = like_pattern(q);
  {
    auto stmt = conn->prepare(
        "SELECT COUNT(*) FROM memberships m JOIN users u ON u.id = m.user_id JOIN roles r ON r.id = "
        "m.role_id "
        "WHERE m.tenant_id = ? AND (m.name LIKE ? ESCAPE '\\' OR COALESCE(u.email, '') LIKE ? ESCAPE '\\' "
        "OR r.slug LIKE ? ESCAPE '\\')");
    stmt.bind_all(tenant_id, pattern, pattern, pattern);
    stmt.step();
    out.total = stmt.int64(0);
  }
  auto stmt = conn->prepare(
      "SELECT m.id, m.user_id, m.name, u.email, r.slug, r.id, m.branch_id, m.status, m.created_at "
      "FROM memberships m JOIN users u ON u.id = m.user_id JOIN roles r ON r.id = m.role_id "
      "WHERE m.tenant_id = ? AND (m.name LIKE ? ESCAPE '\\' OR COALESCE(u.email, '') LIKE ? ESCAPE '\\' "
      "OR r.slug LIKE ? ESCAPE '\\') ORDER BY m.created_at, m.rowid LIMIT ? OFFSET ?");
  stmt.bind_all(tenant_id, pattern, pattern, pattern, page.limit, page.offset);
  while (stmt.step())
    out.items.push_back({{"membershipId", stmt.text(0)},
                         {"userId", stmt.text(1)},
                         {"name", stmt.text(2)},
                         {"email", opt_json(stmt.opt_text(3))},
                         {"roleSlug", stmt.text(4)},
                         {"roleId", stmt.text(5)},
                         {"branchId", opt_json(stmt.opt_text(6))},
                         {"status", stmt.text(7)},
                         {"createdAt", iso_time(stmt.int64(8))}});
  return out;
}

// The newest published version. A tenant with none gives a default-constructed ConfigLayer, and
// unparsable overrides become an empty object while the version number is still reported.
ConfigLayer Store::published_config(const std::string& tenant_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT overrides, version_number FROM config_versions WHERE tenant_id = ? "
      "ORDER BY version_number DESC LIMIT 1");
  stmt.bind(1, tenant_id);
  if (!stmt.step()) return {};
  return ConfigLayer{parse_json_column(stmt.text(0), Json::object()), stmt.int64(1)};
}

// The number returned is the published version the draft was based on, not the draft's
// lock_version.
ConfigLayer Store::draft_config(const std::string& tenant_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT overrides, base_version_number FROM config_drafts WHERE tenant_id = ?");
  stmt.bind(1, tenant_id);
  if (!stmt.step()) return {};
  return ConfigLayer{parse_json_column(stmt.text(0), Json::object()), stmt.int64(1)};
}

// A missing row and unparsable text both give an empty object.
Json Store::user_overrides(const std::string& tenant_id, const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT overrides FROM user_preferences WHERE tenant_id = ? AND user_id = ?");
  stmt.bind_all(tenant_id, user_id);
  if (!stmt.step()) return Json::object();
  return parse_json_column(stmt.text(0), Json::object());
}

// A shallow merge in one transaction: top-level keys of patch replace stored ones, and a null
// value deletes its key. For example, stored {a:1,b:2} with patch {b:null,c:3} becomes {a:1,c:3},
// which is both written and returned.
Json Store::merge_user_overrides(const std::string& tenant_id, const std::string& user_id, const Json& patch,
                                 TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  Json merged = Json::object();
  {
    auto stmt = conn->prepare("SELECT overrides FROM user_preferences WHERE tenant_id = ? AND user_id = ?");
    stmt.bind_all(tenant_id, user_id);
    if (stmt.step()) merged = parse_json_column(stmt.text(0), Json::object());
  }
  for (const auto& [key, value] : patch.items()) {
    if (value.is_null())
      merged.erase(key);
    else
      merged[key] = value;
  }
  {
    // The upsert creates the row on the first save and otherwise replaces overrides and
    // updated_at.
    auto stmt = conn->prepare(
        "INSERT INTO user_preferences (tenant_id, user_id, overrides, updated_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (tenant_id, user_id) DO UPDATE SET overrides = excluded.overrides, "
        "updated_at = excluded.updated_at");
    stmt.bind_all(tenant_id, user_id, dump(merged), now).run();
  }
  tx.commit();
  return merged;
}

// Builds the next version from the newest one, merging the same way as user overrides, and gives
// it the next number (1 for a tenant with none). For example, newest version 3 holding {x:1} with
// overrides {y:2} gives version 4 holding {x:1,y:2}.
std::int64_t Store::publish_tenant_overrides(const std::string& tenant_id, const Json& overrides,
                                             const std::optional<std::string>& by, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  Json merged = Json::object();
  std::int64_t version = 0;
  {
    auto stmt = conn->prepare(
        "SELECT overrides, version_number FROM config_versions WHERE tenant_id = ? "
        "ORDER BY version_number DESC LIMIT 1");
    stmt.bind(1, tenant_id);
    if (stmt.step()) {
      merged = parse_json_column(stmt.text(0), Json::object());
      version = stmt.int64(1);
    }
  }
  for (const auto& [key, value] : overrides.items()) {
    if (value.is_null())
      merged.erase(key);
    else
      merged[key] = value;
  }
  ++version;
  {
    auto stmt = conn->prepare(
        "INSERT INTO config_versions (tenant_id, version_number, version_id, overrides, published_at, "
        "published_by) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    stmt.bind_all(tenant_id, version, security::uuid_v7(now), dump(merged), now, by).run();
  }
  {
    // The draft is reset to the published result and based on the new version. lock_version starts
    // at 1 for a new draft row and otherwise grows by one.
    auto stmt = conn->prepare(
        "INSERT INTO config_drafts (tenant_id, overrides, base_version_number, lock_version, updated_at, "
        "updated_by) "
        "VALUES (?, ?, ?, 1, ?, ?) ON CONFLICT (tenant_id) DO UPDATE SET overrides = excluded.overrides, "
        "base_version_number = excluded.base_version_number, lock_version = config_drafts.lock_version + 1, "
        "updated_at = excluded.updated_at, updated_by = excluded.updated_by");
    stmt.bind_all(tenant_id, dump(merged), version, now, by).run();
  }
  tx.commit();
  return version;
}

// Only sessions that have not ended and expire strictly after now, newest start first with id as
// tie-break. The result is a JSON array, empty when there are none.
Json Store::active_support_sessions(const std::string& tenant_id, TimeMs now) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT id, kind, admin_email, mode, started_at, expires_at FROM support_sessions "
      "WHERE tenant_id = ? AND ended_at IS NULL AND expires_at > ? ORDER BY started_at DESC, id");
  stmt.bind_all(tenant_id, now);
  Json out = Json::array();
  while (stmt.step())
    out.push_back({{"id", stmt.text(0)},
                   {"kind", stmt.text(1)},
                   {"adminEmail", stmt.text(2)},
                   {"mode", stmt.text(3)},
                   {"startedAt", iso_time(stmt.int64(4))},
                   {"expiresAt", iso_time(stmt.int64(5))}});
  return out;
}

// expires_at is stored as given; it is not compared with now here.
void Store::add_support_session(const std::string& tenant_id, const std::string& kind,
                                const std::string& admin_email, const std::string& mode, TimeMs now,
                                TimeMs expires_at) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "INSERT INTO support_sessions (id, tenant_id, kind, admin_email, mode, started_at, expires_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  stmt.bind_all(security::uuid_v7(now), tenant_id, kind, admin_email, mode, now, expires_at).run();
}

// Newest first, with id descending breaking ties on created_at; readAt is null while unread.
// payload and the required permissions are parsed leniently, so bad text gives an empty object or
// list.
ListResult Store::notifications(const std::string& tenant_id, const std::string& user_id, const Page& page) {
  auto conn = db_.acquire();
  ListResult out;
  {
    auto stmt = conn->prepare(
        "SELECT COUNT(*) FROM notification_recipients r JOIN notifications n ON n.id = r.notification_id "
        "WHERE n.tenant_id = ? AND r.user_id = ?");
    stmt.bind_all(tenant_id, user_id);
    stmt.step();
    out.total = stmt.int64(0);
  }
  auto stmt = conn->prepare(
      "SELECT n.id, n.type, n.subject_en, n.subject_ar, n.payload, n.required_permissions, n.created_at, "
      "r.id, "
      "r.read_at FROM notification_recipients r JOIN notifications n ON n.id = r.notification_id "
      "WHERE n.tenant_id = ? AND r.user_id = ? ORDER BY n.created_at DESC, n.id DESC LIMIT ? OFFSET ?");
  stmt.bind_all(tenant_id, user_id, page.limit, page.offset);
  while (stmt.step()) {
    Json item = {{"id", stmt.text(0)},
                 {"tenantId", tenant_id},
                 {"type", stmt.text(1)},
                 {"subject", {{"en", stmt.text(2)}, {"ar", stmt.text(3)}}},
                 {"payload", parse_json_column(stmt.text(4), Json::object())},
                 {"audience", {{"requiredPermissions", parse_permissions(stmt.text(5))}}},
                 {"createdAt", iso_time(stmt.int64(6))},
                 {"recipientId", stmt.text(7)}};
    item["readAt"] = stmt.is_null(8) ? Json(nullptr) : Json(iso_time(stmt.int64(8)));
    out.items.push_back(std::move(item));
  }
  return out;
}

// The lookup requires the recipient row to belong to the user and its notification to the tenant,
// so any other id gives nullopt. Returns the first read time: an unread entry stores and returns
// now, and one already read at T returns T while the update matches no row.
std::optional<TimeMs> Store::mark_notification_read(const std::string& tenant_id, const std::string& user_id,
                                                    const std::string& recipient_id, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  std::optional<TimeMs> read_at;
  {
    auto stmt = conn->prepare(
        "SELECT r.read_at FROM notification_recipients r JOIN notifications n ON n.id = r.notification_id "
        "WHERE r.id = ? AND r.user_id = ? AND n.tenant_id = ?");
    stmt.bind_all(recipient_id, user_id, tenant_id);
    // Nothing has been written before this return, so the transaction ends uncommitted with no
    // effect.
    if (!stmt.step()) return std::nullopt;
    read_at = stmt.is_null(0) ? now : stmt.int64(0);
  }
  {
    auto stmt =
        conn->prepare("UPDATE notification_recipients SET read_at = ? WHERE id = ? AND read_at IS NULL");
    stmt.bind_all(*read_at, recipient_id).run();
  }
  tx.commit();
  return read_at;
}

// Inserts the notification and one recipient row for each active member whose role holds every
// required permission, all in one transaction. Returns the new id and the recipients' user ids in
// membership creation order.
std::pair<std::string, std::vector<std::string>> Store::create_notification(
    const std::string& tenant_id, const std::string& type, const std::string& subject_en,
    const std::string& subject_ar, const Json& payload, const std::vector<std::string>& required_permissions,
    TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  std::string id = security::uuid_v7(now);
  {
    auto stmt = conn->prepare(
        "INSERT INTO notifications (id, tenant_id, type, subject_en, subject_ar, payload, "
        "required_permissions, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    stmt.bind_all(id, tenant_id, type, subject_en, subject_ar, dump(payload),
                  dump(Json(required_permissions)), now)
        .run();
  }
  std::vector<std::string> recipients;
  {
    auto stmt = conn->prepare(
        "SELECT m.user_id, r.permissions FROM memberships m JOIN roles r ON r.id = m.role_id "
        "WHERE m.tenant_id = ? AND m.status = 'active' ORDER BY m.created_at, m.rowid");
    stmt.bind(1, tenant_id);
    while (stmt.step()) {
      auto held = parse_permissions(stmt.text(1));
      // all_of over an empty list is true, so no required permissions reaches every active member.
      // Required {a,b}: a role holding [a,b,c] qualifies, one holding [a] does not.
      bool all = std::all_of(
          required_permissions.begin(), required_permissions.end(),
          [&](const std::string& p) { return std::find(held.begin(), held.end(), p) != held.end(); });
      if (all) recipients.push_back(stmt.text(0));
    }
  }
  for (const auto& user_id : recipients) {
    auto stmt =
        conn->prepare("INSERT INTO notification_recipients (id, notification_id, user_id) VALUES (?, ?, ?)");
    stmt.bind_all(security::uuid_v7(now), id, user_id).run();
  }
  tx.commit();
  return {id, recipients};
}

// The role is resolved by slug within the tenant, archived roles included (unlike add_membership).
// An unknown slug throws before anything is inserted.
void Store::create_invitation(const std::string& tenant_id, const std::string& email, const std::string& name,
                              const std::string& role_slug, const std::string& token_hash, TimeMs now,
                              TimeMs expires_at) {
  auto conn = db_.acquire();
  std::string role_id;
  {
    auto stmt = conn->prepare("SELECT id FROM roles WHERE tenant_id = ? AND slug = ?");
    stmt.bind_all(tenant_id, role_slug);
    if (!stmt.step()) throw std::runtime_error("unknown role " + role_slug);
    role_id = stmt.text(0);
  }
  auto stmt = conn->prepare(
      "INSERT INTO invitations (id, tenant_id, email, name, role_id, token_hash, created_at, expires_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  stmt.bind_all(security::uuid_v7(now), tenant_id, email, name, role_id, token_hash, now, expires_at).run();
}

// Only an unaccepted invitation whose expires_at is strictly after now matches. In one
// transaction, a user with the invited email is reused or created, the password is set and the
// account is made active, the membership is created or updated, and the invitation is marked
// accepted.
std::optional<AcceptedInvitation> Store::accept_invitation(const std::string& token_hash,
                                                           const std::string& password_hash, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  std::string invitation_id, tenant_id, email, name, role_id;
  {
    auto stmt = conn->prepare(
        "SELECT id, tenant_id, email, name, role_id FROM invitations "
        "WHERE token_hash = ? AND accepted_at IS NULL AND expires_at > ?");
    stmt.bind_all(token_hash, now);
    if (!stmt.step()) return std::nullopt;
    invitation_id = stmt.text(0);
    tenant_id = stmt.text(1);
    email = stmt.text(2);
    name = stmt.text(3);
    role_id = stmt.text(4);
  }
  std::string user_id;
  {
    auto stmt = conn->prepare("SELECT id FROM users WHERE email = ?");
    stmt.bind(1, email);
    if (stmt.step()) user_id = stmt.text(0);
  }
  // An empty id means no user has this email, so a new account is created with the invitation's
  // name as its display name.
  if (user_id.empty()) {
    user_id = security::uuid_v7(now);
    auto stmt = conn->prepare(
        "INSERT INTO users (id, email, display_name, password_hash, status, created_at) VALUES (?, ?, ?, ?, "
        "'active', ?)");
    stmt.bind_all(user_id, email, name, password_hash, now).run();
  } else {
    auto stmt = conn->prepare("UPDATE users SET password_hash = ?, status = 'active' WHERE id = ?");
    stmt.bind_all(password_hash, user_id).run();
  }
  {
    // On a conflict, the existing membership keeps its id, name and created_at but takes the
    // invited role and becomes active again.
    auto stmt = conn->prepare(
        "INSERT INTO memberships (id, tenant_id, user_id, role_id, name, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, 'active', ?) ON CONFLICT (tenant_id, user_id) DO UPDATE SET "
        "role_id = excluded.role_id, status = 'active'");
    stmt.bind_all(security::uuid_v7(now), tenant_id, user_id, role_id, name, now).run();
  }
  {
    auto stmt = conn->prepare("UPDATE invitations SET accepted_at = ? WHERE id = ?");
    stmt.bind_all(now, invitation_id).run();
  }
  // A new password ends every existing session of the account.
  {
    auto stmt = conn->prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL");
    stmt.bind_all(now, user_id).run();
  }
  tx.commit();
  return AcceptedInvitation{user_id, email, tenant_id};
}

// Creates the tenant, the built-in roles, a default branch, configuration version 1 and a matching
// draft, all in one transaction. For example, overrides {theme:"x"} makes version 1 and the draft
// both hold theme x plus default.branchId set to the new branch's id.
TenantRow Store::create_tenant(const std::string& slug, const std::string& display_name,
                               const std::string& business_template, const std::string& default_branch_name,
                               const Json& overrides, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  TenantRow tenant{security::uuid_v7(now), slug, display_name, business_template};
  {
    auto stmt = conn->prepare(
        "INSERT INTO tenants (id, slug, display_name, business_template, created_at) VALUES (?, ?, ?, ?, ?)");
    stmt.bind_all(tenant.id, slug, display_name, business_template, now).run();
  }
  for (const auto& role : permissions::built_in_roles()) {
    auto stmt = conn->prepare(
        "INSERT INTO roles (id, tenant_id, slug, display_name, is_platform_default, patient_scope, "
        "permissions, "
        "created_at) VALUES (?, ?, ?, ?, 1, 'all', ?, ?)");
    stmt.bind_all(security::uuid_v7(now), tenant.id, role.slug, role.display_name,
                  dump(Json(role.permissions)), now)
        .run();
  }
  std::string branch_id = security::uuid_v7(now);
  {
    auto stmt = conn->prepare(
        "INSERT INTO branches (id, tenant_id, name, is_default, created_at) VALUES (?, ?, ?, 1, ?)");
    stmt.bind_all(branch_id, tenant.id, default_branch_name, now).run();
  }
  // A non-object overrides value is ignored, and default.branchId always points at the new branch,
  // replacing any value given for it.
  Json values = overrides.is_object() ? overrides : Json::object();
  values["default.branchId"] = branch_id;
  {
    auto stmt = conn->prepare(
        "INSERT INTO config_versions (tenant_id, version_number, version_id, overrides, published_at) "
        "VALUES (?, 1, ?, ?, ?)");
    stmt.bind_all(tenant.id, security::uuid_v7(now), dump(values), now).run();
  }
  {
    auto stmt = conn->prepare(
        "INSERT INTO config_drafts (tenant_id, overrides, base_version_number, lock_version, updated_at) "
        "VALUES (?, ?, 1, 1, ?)");
    stmt.bind_all(tenant.id, dump(values), now).run();
  }
  tx.commit();
  return tenant;
}

// is_default is 0, so the default branch remains the one made by create_tenant.
std::string Store::add_branch(const std::string& tenant_id, const std::string& name, TimeMs now) {
  auto conn = db_.acquire();
  std::string id = security::uuid_v7(now);
  auto stmt = conn->prepare(
      "INSERT INTO branches (id, tenant_id, name, is_default, created_at) VALUES (?, ?, ?, 0, ?)");
  stmt.bind_all(id, tenant_id, name, now).run();
  return id;
}

// email and password_hash are optional. email is UNIQUE in the schema, so a duplicate address
// makes the insert fail.
std::string Store::create_user(const std::optional<std::string>& email, const std::string& display_name,
                               const std::optional<std::string>& password_hash, TimeMs now) {
  auto conn = db_.acquire();
  std::string id = security::uuid_v7(now);
  auto stmt = conn->prepare(
      "INSERT INTO users (id, email, display_name, password_hash, status, created_at) VALUES (?, ?, ?, ?, "
      "'active', ?)");
  stmt.bind_all(id, email, display_name, password_hash, now).run();
  return id;
}

// Unlike accept_invitation, this neither revokes existing sessions nor changes the user's status.
void Store::set_password_hash(const std::string& user_id, const std::string& password_hash) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("UPDATE users SET password_hash = ? WHERE id = ?");
  stmt.bind_all(password_hash, user_id).run();
}

// Only a non-archived role is accepted, and an unknown or archived slug throws before the insert.
// UNIQUE (tenant_id, user_id) rejects a second membership of the same user in the tenant.
std::string Store::add_membership(const std::string& tenant_id, const std::string& user_id,
                                  const std::string& role_slug, const std::string& name, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  std::string role_id;
  {
    auto stmt =
        conn->prepare("SELECT id FROM roles WHERE tenant_id = ? AND slug = ? AND archived_at IS NULL");
    stmt.bind_all(tenant_id, role_slug);
    if (!stmt.step()) throw std::runtime_error("unknown role " + role_slug);
    role_id = stmt.text(0);
  }
  std::string id = security::uuid_v7(now);
  {
    auto stmt = conn->prepare(
        "INSERT INTO memberships (id, tenant_id, user_id, role_id, name, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, 'active', ?)");
    stmt.bind_all(id, tenant_id, user_id, role_id, name, now).run();
  }
  tx.commit();
  return id;
}

// Matches a membership of any status.
std::optional<std::string> Store::find_membership_id(const std::string& tenant_id,
                                                     const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT id FROM memberships WHERE tenant_id = ? AND user_id = ?");
  stmt.bind_all(tenant_id, user_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

// Names are not unique; the oldest membership with that name is returned.
std::optional<std::string> Store::find_membership_by_name(const std::string& tenant_id,
                                                          const std::string& name) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT id FROM memberships WHERE tenant_id = ? AND name = ? ORDER BY created_at LIMIT 1");
  stmt.bind_all(tenant_id, name);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

// Revokes every active or locked code of the membership and inserts the new active one in one
// transaction, so afterwards the membership has exactly one active code. If another membership
// already holds an active code with the same hash, the partial unique index rejects the insert.
void Store::replace_sign_in_code(const std::string& membership_id, const std::string& code_hash, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  {
    auto stmt = conn->prepare(
        "UPDATE sign_in_codes SET status = 'revoked' WHERE membership_id = ? AND status IN ('active', "
        "'locked')");
    stmt.bind(1, membership_id).run();
  }
  {
    auto stmt = conn->prepare(
        "INSERT INTO sign_in_codes (id, membership_id, code_hash, status, created_at) VALUES (?, ?, ?, "
        "'active', ?)");
    stmt.bind_all(security::uuid_v7(now), membership_id, code_hash, now).run();
  }
  tx.commit();
}

}  // namespace n6::service
