/*
 * Reads and writes the tenant's memberships and roles for the team routes, with every query
 * filtered by the scope's tenant id. Each method acquires its own connection from the shared
 * database. lock_team takes an update lock keyed by the tenant, so callers can lock, check and
 * then write without another team change interleaving. Roles come back as TeamRole values with
 * their permissions parsed from a JSON column, and role_json turns them into the API shape.
 */
#include "team/team_repository.hpp"

#include "common/security.hpp"
#include "db/sql_text.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::team {

// archivedAt is always null because role() only returns rows whose archived_at is null.
Json role_json(const TeamRole& role) {
  return {{"id", role.id},
          {"slug", role.slug},
          {"displayName", role.display_name},
          {"isPlatformDefault", role.is_platform_default},
          {"patientScope", role.patient_scope},
          {"permissions", role.permissions},
          {"createdAt", iso_time(role.created_at)},
          {"archivedAt", nullptr}};
}

void Repository::lock_team(const TenantScope& scope) {
  auto conn = db_.acquire();
  // The lock key is "team:" followed by the tenant id, so locks of different tenants never block
  // each other.
  db::lock_for_update(*conn, "team:" + scope.tenant_id());
}

std::optional<TeamMember> Repository::member(const TenantScope& scope, const std::string& membership_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT m.id, m.user_id, m.name, m.status, m.role_id, r.slug FROM memberships m "
      "JOIN roles r ON r.id = m.role_id WHERE m.tenant_id = ? AND m.id = ?");
  stmt.bind_all(scope.tenant_id(), membership_id);
  if (!stmt.step()) return std::nullopt;
  return TeamMember{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4), stmt.text(5)};
}

std::optional<TeamRole> Repository::role(const TenantScope& scope, const std::string& role_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT id, slug, display_name, is_platform_default, patient_scope, permissions, created_at FROM roles "
      "WHERE tenant_id = ? AND id = ? AND archived_at IS NULL");
  stmt.bind_all(scope.tenant_id(), role_id);
  if (!stmt.step()) return std::nullopt;
  return TeamRole{stmt.text(0),       stmt.text(1), stmt.text(2),
                  stmt.int64(3) != 0, stmt.text(4), tenancy::parse_permissions(stmt.text(5)),
                  stmt.int64(6)};
}

std::string Repository::caller_patient_scope(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT r.patient_scope FROM memberships m JOIN roles r ON r.id = m.role_id "
      "WHERE m.tenant_id = ? AND m.user_id = ?");
  stmt.bind_all(scope.tenant_id(), scope.user_id());
  // Anything but an "all" row counts as "own", including a caller with no membership row. For
  // example, no row gives "own".
  return stmt.step() && stmt.text(0) == "all" ? "all" : "own";
}

bool Repository::name_in_use(const TenantScope& scope, const std::string& name) {
  auto conn = db_.acquire();
  // Names are compared case-insensitively, so "Dana" clashes with "dana". Suspended and inactive
  // members' names are not counted.
  auto stmt = conn->prepare(
      "SELECT 1 FROM memberships WHERE tenant_id = ? AND LOWER(name) = LOWER(?) "
      "AND status IN ('active', 'pending_activation')");
  stmt.bind_all(scope.tenant_id(), name);
  return stmt.step();
}

std::int64_t Repository::role_holders(const TenantScope& scope, const std::string& role_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT COUNT(*) FROM memberships WHERE tenant_id = ? AND role_id = ? "
      "AND status IN ('active', 'pending_activation', 'suspended')");
  stmt.bind_all(scope.tenant_id(), role_id);
  // COUNT(*) always returns one row, so the step result is not checked.
  stmt.step();
  return stmt.int64(0);
}

std::vector<std::string> Repository::role_holder_users(const TenantScope& scope, const std::string& role_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT user_id FROM memberships WHERE tenant_id = ? AND role_id = ? "
      "AND status IN ('active', 'pending_activation', 'suspended')");
  stmt.bind_all(scope.tenant_id(), role_id);
  std::vector<std::string> users;
  while (stmt.step()) users.push_back(stmt.text(0));
  return users;
}

bool Repository::has_other_active_membership(const TenantScope& scope, const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare("SELECT 1 FROM memberships WHERE user_id = ? AND tenant_id <> ? AND status = 'active'");
  stmt.bind_all(user_id, scope.tenant_id());
  return stmt.step();
}

std::pair<std::string, std::string> Repository::add_waiting_member(
    const TenantScope& scope, const std::string& name, const std::string& role_id,
    const std::optional<std::string>& branch_id, TimeMs now) {
  auto conn = db_.acquire();
  // The user and membership rows are written in one transaction, so a failure leaves neither
  // behind.
  db::Transaction tx(*conn);
  // Both ids come from uuid_v7 with the same timestamp. The user row has no e-mail or password and
  // the membership waits as pending_activation.
  const std::string user_id = security::uuid_v7(now);
  conn->prepare(
          "INSERT INTO users (id, email, display_name, password_hash, status, created_at) "
          "VALUES (?, NULL, ?, NULL, 'active', ?)")
      .bind_all(user_id, name, now)
      .run();
  const std::string membership_id = security::uuid_v7(now);
  conn->prepare(
          "INSERT INTO memberships (id, tenant_id, user_id, role_id, branch_id, name, status, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, 'pending_activation', ?)")
      .bind_all(membership_id, scope.tenant_id(), user_id, role_id, branch_id, name, now)
      .run();
  tx.commit();
  return {membership_id, user_id};
}

void Repository::set_member_role(const TenantScope& scope, const std::string& membership_id,
                                 const std::string& role_id) {
  auto conn = db_.acquire();
  conn->prepare("UPDATE memberships SET role_id = ? WHERE tenant_id = ? AND id = ?")
      .bind_all(role_id, scope.tenant_id(), membership_id)
      .run();
}

void Repository::deactivate_member(const TenantScope& scope, const std::string& membership_id) {
  auto conn = db_.acquire();
  // The status change and the revocation of the member's active or locked sign-in codes commit
  // together.
  db::Transaction tx(*conn);
  conn->prepare("UPDATE memberships SET status = 'inactive' WHERE tenant_id = ? AND id = ?")
      .bind_all(scope.tenant_id(), membership_id)
      .run();
  conn->prepare(
          "UPDATE sign_in_codes SET status = 'revoked' WHERE membership_id = ? AND status IN ('active', "
          "'locked')")
      .bind(1, membership_id)
      .run();
  tx.commit();
}

void Repository::mark_pin_reset(const TenantScope& scope, const std::string& membership_id, TimeMs now) {
  auto conn = db_.acquire();
  conn->prepare("UPDATE memberships SET pin_reset_at = ? WHERE tenant_id = ? AND id = ?")
      .bind_all(now, scope.tenant_id(), membership_id)
      .run();
}

TeamRole Repository::add_role(const TenantScope& scope, const std::string& slug, const std::string& name,
                              const std::vector<std::string>& permissions, const std::string& patient_scope,
                              TimeMs now) {
  auto conn = db_.acquire();
  // The returned role is built from the arguments rather than read back. is_platform_default is
  // false here and 0 in the row.
  TeamRole role{security::uuid_v7(now), slug, name, false, patient_scope, permissions, now};
  conn->prepare(
          "INSERT INTO roles (id, tenant_id, slug, display_name, is_platform_default, patient_scope, "
          "permissions, created_at) VALUES (?, ?, ?, ?, 0, ?, ?, ?)")
      .bind_all(role.id, scope.tenant_id(), slug, name, patient_scope, db::dump_json(Json(permissions)), now)
      .run();
  return role;
}

// All three columns are overwritten from the struct, so the caller passes the role as read with
// its edits applied. A default-built TeamRole would blank the other columns.
void Repository::update_role(const TenantScope& scope, const TeamRole& role) {
  auto conn = db_.acquire();
  conn->prepare(
          "UPDATE roles SET display_name = ?, permissions = ?, patient_scope = ? WHERE tenant_id = ? AND id "
          "= ?")
      .bind_all(role.display_name, db::dump_json(Json(role.permissions)), role.patient_scope,
                scope.tenant_id(), role.id)
      .run();
}

void Repository::archive_role(const TenantScope& scope, const std::string& role_id, TimeMs now) {
  auto conn = db_.acquire();
  // The archived_at guard makes a second archive a no-op that keeps the first timestamp.
  conn->prepare("UPDATE roles SET archived_at = ? WHERE tenant_id = ? AND id = ? AND archived_at IS NULL")
      .bind_all(now, scope.tenant_id(), role_id)
      .run();
}

}  // namespace n6::service::team
