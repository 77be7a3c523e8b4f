/*
 * Reads and writes the tenancy tables, with each method acquiring its own connection from the
 * database for the length of the call. Methods that act inside a tenant take a TenantScope and
 * filter on its tenant id. The membership and branch checks take raw ids because they run before
 * any scope exists. List methods pass a column list, a FROM/WHERE clause, an order, a row mapper
 * and the bound values, in placeholder order, to db::fetch_page. create_tenant is the only method
 * that groups its writes in a transaction. add_membership resolves its role slug through role_id
 * before inserting.
 */
#include "tenancy/tenancy_repository.hpp"

#include "common/security.hpp"
#include "db/sql_text.hpp"
#include "tenancy/permissions.hpp"

namespace n6::service::tenancy {

using db::Transaction;

// Role permissions are stored as a JSON array of strings; elements that are not strings are
// dropped, so ["a",1,"b"] gives {"a","b"}. If the parsed value is not an array, the result is
// empty.
std::vector<std::string> parse_permissions(const std::string& text) {
  std::vector<std::string> out;
  auto value = db::parse_json_column(text, Json::array());
  if (value.is_array())
    for (const auto& p : value)
      if (p.is_string()) out.push_back(p.get<std::string>());
  return out;
}

namespace {
// Both tenant lookups share this mapper, so their SELECT lists must keep the order id, slug,
// display_name, business_template. A query with no row gives nullopt.
std::optional<TenantRow> read_tenant(db::Statement& stmt) {
  if (!stmt.step()) return std::nullopt;
  return TenantRow{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3)};
}
}  // namespace

std::optional<TenantRow> Repository::tenant(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT id, slug, display_name, business_template FROM tenants WHERE id = ?");
  stmt.bind(1, scope.tenant_id());
  return read_tenant(stmt);
}

std::optional<TenantRow> Repository::tenant_by_slug(const std::string& slug) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT id, slug, display_name, business_template FROM tenants WHERE slug = ?");
  stmt.bind(1, slug);
  return read_tenant(stmt);
}

// Joins the role so the caller gets its slug and parsed permissions in one query. Only 'active'
// memberships match, and the (tenant_id, user_id) unique key allows at most one. The tenant and
// user ids in the result are echoed from the arguments, not read back.
std::optional<MembershipRow> Repository::active_membership(const std::string& tenant_id,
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

// Archived branches and other tenants' branches both give false.
bool Repository::branch_in_tenant(const std::string& tenant_id, const std::string& branch_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT 1 FROM branches WHERE id = ? AND tenant_id = ? AND archived_at IS NULL");
  // Bound in the SQL's order, branch id first and then tenant id; swapped, the query would match
  // nothing.
  stmt.bind_all(branch_id, tenant_id);
  return stmt.step();
}

db::ListResult Repository::memberships(const std::string& user_id,
                                       const std::optional<std::string>& only_tenant, const std::string& q,
                                       const db::Page& page) {
  auto conn = db_.acquire();
  const std::string pattern = db::like_pattern(q);
  // An absent only_tenant becomes '', which the CAST(? AS TEXT) = '' test reads as any tenant. The
  // tenant is bound twice, once for that test and once for the equality, so the values go user,
  // tenant, tenant, pattern, pattern.
  const std::string tenant = only_tenant.value_or("");
  return db::fetch_page(
      *conn, "m.id, t.id, t.slug, t.display_name, r.slug",
      "FROM memberships m JOIN tenants t ON t.id = m.tenant_id JOIN roles r ON r.id = m.role_id "
      "WHERE m.user_id = ? AND m.status = 'active' AND (CAST(? AS TEXT) = '' OR m.tenant_id = ?) "
      "AND (t.display_name LIKE ? ESCAPE '\\' OR t.slug LIKE ? ESCAPE '\\')",
      "m.created_at, m.id", page,
      [](db::Statement& s) {
        return Json{{"membershipId", s.text(0)},
                    {"tenantId", s.text(1)},
                    {"tenantSlug", s.text(2)},
                    {"tenantDisplayName", s.text(3)},
                    {"role", s.text(4)}};
      },
      user_id, tenant, tenant, pattern, pattern);
}

// The user's oldest active membership decides the tenant, with ties on created_at broken by id so
// the choice is stable.
std::optional<std::string> Repository::first_tenant_of(const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT tenant_id FROM memberships WHERE user_id = ? AND status = 'active' ORDER BY created_at, id "
      "LIMIT 1");
  stmt.bind(1, user_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

// include_deleted is compared against 1, so true also lists archived branches. The default branch
// sorts first, then the oldest.
db::ListResult Repository::branches(const TenantScope& scope, bool include_deleted, const db::Page& page) {
  auto conn = db_.acquire();
  const std::string& tenant_id = scope.tenant_id();
  return db::fetch_page(
      *conn, "id, name, is_default, archived_at, created_at",
      "FROM branches WHERE tenant_id = ? AND (? = 1 OR archived_at IS NULL)",
      "is_default DESC, created_at, id", page,
      [&](db::Statement& s) {
        Json branch = {{"id", s.text(0)},
                       {"tenantId", tenant_id},
                       {"name", s.text(1)},
                       {"isDefault", s.int64(2) != 0},
                       {"createdAt", iso_time(s.int64(4))}};
        branch["archivedAt"] = db::opt_time(s, 3);
        return branch;
      },
      tenant_id, include_deleted);
}

// Searches slug or display name and lists platform-default roles first. Permissions come back as a
// parsed array, not the stored JSON text.
db::ListResult Repository::roles(const TenantScope& scope, bool include_deleted, const std::string& q,
                                 const db::Page& page) {
  auto conn = db_.acquire();
  const std::string pattern = db::like_pattern(q);
  return db::fetch_page(
      *conn,
      "id, slug, display_name, is_platform_default, patient_scope, permissions, archived_at, created_at",
      "FROM roles WHERE tenant_id = ? AND (? = 1 OR archived_at IS NULL) "
      "AND (slug LIKE ? ESCAPE '\\' OR display_name LIKE ? ESCAPE '\\')",
      "is_platform_default DESC, created_at, id", page,
      [](db::Statement& s) {
        Json role = {{"id", s.text(0)},
                     {"slug", s.text(1)},
                     {"displayName", s.text(2)},
                     {"isPlatformDefault", s.int64(3) != 0},
                     {"patientScope", s.text(4)},
                     {"permissions", parse_permissions(s.text(5))},
                     {"createdAt", iso_time(s.int64(7))}};
        role["archivedAt"] = db::opt_time(s, 6);
        return role;
      },
      scope.tenant_id(), include_deleted, pattern, pattern);
}

// Lists the tenant's memberships of every status. The search covers member name, email and role
// slug, and a NULL email is compared as '' so that term does not turn NULL. The tenant is bound
// first, then the pattern three times.
db::ListResult Repository::members(const TenantScope& scope, const std::string& q, const db::Page& page) {
  auto conn = db_.acquire();
  const std::string pattern = db::like_pattern(q);
  return db::fetch_page(
      *conn, "m.id, m.user_id, m.name, u.email, r.slug, r.id, m.branch_id, m.status, m.created_at",
      "FROM memberships m JOIN users u ON u.id = m.user_id JOIN roles r ON r.id = m.role_id "
      "WHERE m.tenant_id = ? AND (m.name LIKE ? ESCAPE '\\' OR COALESCE(u.email, '') LIKE ? ESCAPE '\\' "
      "OR r.slug LIKE ? ESCAPE '\\')",
      "m.created_at, m.id", page,
      [](db::Statement& s) {
        return Json{{"membershipId", s.text(0)},
                    {"userId", s.text(1)},
                    {"name", s.text(2)},
                    {"email", db::opt_json(s.opt_text(3))},
                    {"roleSlug", s.text(4)},
                    {"roleId", s.text(5)},
                    {"branchId", db::opt_json(s.opt_text(6))},
                    {"status", s.text(7)},
                    {"createdAt", iso_time(s.int64(8))}};
      },
      scope.tenant_id(), pattern, pattern, pattern);
}

// Not paged: returns every session of the tenant that has not ended and whose expiry is strictly
// after now, newest first. A session expiring exactly at now is excluded.
Json Repository::active_support_sessions(const TenantScope& scope, TimeMs now) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT id, kind, admin_email, mode, started_at, expires_at FROM support_sessions "
      "WHERE tenant_id = ? AND ended_at IS NULL AND expires_at > ? ORDER BY started_at DESC, id");
  stmt.bind_all(scope.tenant_id(), now);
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

void Repository::add_support_session(const TenantScope& scope, const std::string& kind,
                                     const std::string& admin_email, const std::string& mode, TimeMs now,
                                     TimeMs expires_at) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "INSERT INTO support_sessions (id, tenant_id, kind, admin_email, mode, started_at, expires_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  // ended_at is left NULL, so the session stays active until expires_at passes.
  stmt.bind_all(security::uuid_v7(now), scope.tenant_id(), kind, admin_email, mode, now, expires_at).run();
}

// commit is reached only after every insert has run. An insert that throws, such as a duplicate
// slug hitting the UNIQUE constraint, leaves the tenant uncommitted. Each built-in role is copied
// as a platform-default role with patient scope 'all', and exactly one branch is marked default.
Repository::NewTenant Repository::create_tenant(const std::string& slug, const std::string& display_name,
                                                const std::string& business_template,
                                                const std::string& default_branch_name, TimeMs now) {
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
    // Stores the permission list as JSON text, the form parse_permissions reads back.
    stmt.bind_all(security::uuid_v7(now), tenant.id, role.slug, role.display_name,
                  db::dump_json(Json(role.permissions)), now)
        .run();
  }
  std::string branch_id = security::uuid_v7(now);
  {
    auto stmt = conn->prepare(
        "INSERT INTO branches (id, tenant_id, name, is_default, created_at) VALUES (?, ?, ?, 1, ?)");
    stmt.bind_all(branch_id, tenant.id, default_branch_name, now).run();
  }
  tx.commit();
  return NewTenant{tenant, branch_id};
}

// New branches are never default, so the branch made with the tenant keeps sorting first.
std::string Repository::add_branch(const TenantScope& scope, const std::string& name, TimeMs now) {
  auto conn = db_.acquire();
  std::string id = security::uuid_v7(now);
  auto stmt = conn->prepare(
      "INSERT INTO branches (id, tenant_id, name, is_default, created_at) VALUES (?, ?, ?, 0, ?)");
  stmt.bind_all(id, scope.tenant_id(), name, now).run();
  return id;
}

// email and password_hash are optional. users.email is UNIQUE, so a second user with the same
// email fails the insert.
std::string Repository::create_user(const std::optional<std::string>& email, const std::string& display_name,
                                    const std::optional<std::string>& password_hash, TimeMs now) {
  auto conn = db_.acquire();
  std::string id = security::uuid_v7(now);
  auto stmt = conn->prepare(
      "INSERT INTO users (id, email, display_name, password_hash, status, created_at) VALUES (?, ?, ?, ?, "
      "'active', ?)");
  stmt.bind_all(id, email, display_name, password_hash, now).run();
  return id;
}

// Archived roles are not found, which keeps add_membership from assigning them.
std::optional<std::string> Repository::role_id(const TenantScope& scope, const std::string& slug) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT id FROM roles WHERE tenant_id = ? AND slug = ? AND archived_at IS NULL");
  stmt.bind_all(scope.tenant_id(), slug);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

// An unknown or archived slug throws runtime_error before anything is written. A second membership
// for the same user in the tenant fails the (tenant_id, user_id) unique key. branch_id is left
// NULL.
std::string Repository::add_membership(const TenantScope& scope, const std::string& user_id,
                                       const std::string& role_slug, const std::string& name, TimeMs now) {
  auto role = role_id(scope, role_slug);
  if (!role) throw std::runtime_error("unknown role " + role_slug);
  auto conn = db_.acquire();
  std::string id = security::uuid_v7(now);
  auto stmt = conn->prepare(
      "INSERT INTO memberships (id, tenant_id, user_id, role_id, name, status, created_at) "
      "VALUES (?, ?, ?, ?, ?, 'active', ?)");
  stmt.bind_all(id, scope.tenant_id(), user_id, *role, name, now).run();
  return id;
}

// Names are not unique, so the oldest match wins (created_at, then id).
std::optional<std::string> Repository::find_membership_by_name(const TenantScope& scope,
                                                               const std::string& name) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT id FROM memberships WHERE tenant_id = ? AND name = ? ORDER BY created_at, id LIMIT 1");
  stmt.bind_all(scope.tenant_id(), name);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

}  // namespace n6::service::tenancy
