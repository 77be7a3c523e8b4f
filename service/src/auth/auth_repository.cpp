/*
 * Implements the auth Repository over the shared database. Each method acquires its own
 * connection, prepares SQL, binds parameters positionally and maps rows into the auth row types.
 * Multi-statement changes (code failures, code replacement, session creation, bulk revocation,
 * sign-in history, invitation acceptance) run inside one Transaction that is committed only after
 * all its statements ran. Tokens, CSRF values and codes arrive already hashed, so only hashes are
 * stored and compared.
 */
#include "auth/auth_repository.hpp"

#include "common/security.hpp"

namespace n6::service::auth {

using db::Transaction;

// The email match is exact; login passes a trimmed, lowercased address. Email, display name and
// password hash are nullable columns and come back as empty optionals.
std::optional<UserRow> Repository::find_user_by_email(const std::string& email) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare("SELECT id, email, display_name, password_hash, status FROM users WHERE email = ?");
  stmt.bind(1, email);
  if (!stmt.step()) return std::nullopt;
  return UserRow{stmt.text(0), stmt.opt_text(1), stmt.opt_text(2), stmt.opt_text(3), stmt.text(4)};
}

void Repository::set_password_hash(const std::string& user_id, const std::string& password_hash) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("UPDATE users SET password_hash = ? WHERE id = ?");
  stmt.bind_all(password_hash, user_id).run();
}

namespace {
// Shared head of both code lookups: it joins each code to its membership and user so one row
// carries the membership and user status that login checks. Its column order must match read_code.
constexpr const char* kCodeSelect =
    "SELECT c.id, c.membership_id, m.user_id, m.tenant_id, c.code_hash, m.status, u.status, "
    "c.failed_attempts "
    "FROM sign_in_codes c JOIN memberships m ON m.id = c.membership_id JOIN users u ON u.id = m.user_id ";

// Positions here follow kCodeSelect; failed_attempts at position 7 is the only integer column.
CodeRow read_code(db::Statement& stmt) {
  return CodeRow{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3),
                 stmt.text(4), stmt.text(5), stmt.text(6), stmt.int64(7)};
}
}  // namespace

// Used when a code arrives without an email; the partial unique index leaves at most one active
// row per hash, so a single step() is enough.
std::optional<CodeRow> Repository::find_active_code(const std::string& code_hash) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string(kCodeSelect) + "WHERE c.code_hash = ? AND c.status = 'active'");
  stmt.bind(1, code_hash);
  if (!stmt.step()) return std::nullopt;
  return read_code(stmt);
}

// Returns the active codes across all of the user's memberships, so login can compare the
// presented hash against each one in constant time instead of filtering in SQL.
std::vector<CodeRow> Repository::active_codes_for_user(const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string(kCodeSelect) + "WHERE m.user_id = ? AND c.status = 'active'");
  stmt.bind(1, user_id);
  std::vector<CodeRow> out;
  while (stmt.step()) out.push_back(read_code(stmt));
  return out;
}

// The increment and the conditional lock share one transaction, so the threshold test sees the new
// count. Example: with lock_after 5 and four earlier failures, the count becomes 5, the second
// update matches, and the method returns true; a later call finds status 'locked' and returns
// false while the count keeps rising.
bool Repository::record_code_failure(const std::string& code_id, std::int64_t lock_after) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  conn->prepare("UPDATE sign_in_codes SET failed_attempts = failed_attempts + 1 WHERE id = ?")
      .bind(1, code_id)
      .run();
  auto locked = conn->prepare(
                        "UPDATE sign_in_codes SET status = 'locked' WHERE id = ? AND status = 'active' AND "
                        "failed_attempts >= ?")
                    .bind_all(code_id, lock_after)
                    .run();
  tx.commit();
  return locked > 0;
}

// The failed_attempts <> 0 guard skips the write when there is nothing to reset.
void Repository::reset_code_failures(const std::string& code_id) {
  auto conn = db_.acquire();
  conn->prepare("UPDATE sign_in_codes SET failed_attempts = 0 WHERE id = ? AND failed_attempts <> 0")
      .bind(1, code_id)
      .run();
}

// The status guard makes activation one-shot: a repeat call, or a membership that has left
// pending_activation, changes no row and returns false.
bool Repository::activate_pending_membership(const std::string& membership_id) {
  auto conn = db_.acquire();
  return conn->prepare(
                 "UPDATE memberships SET status = 'active' WHERE id = ? AND status = 'pending_activation'")
             .bind(1, membership_id)
             .run() > 0;
}

// Both active and locked codes are revoked first, so issuing a new code also clears a lock and
// leaves exactly one active code after commit. If the new hash collides with another active code,
// the insert throws before commit.
void Repository::replace_sign_in_code(const std::string& membership_id, const std::string& code_hash,
                                      TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  conn->prepare(
          "UPDATE sign_in_codes SET status = 'revoked' WHERE membership_id = ? AND status IN ('active', "
          "'locked')")
      .bind(1, membership_id)
      .run();
  conn->prepare(
          "INSERT INTO sign_in_codes (id, membership_id, code_hash, status, created_at) VALUES (?, ?, ?, "
          "'active', ?)")
      .bind_all(security::uuid_v7(now), membership_id, code_hash, now)
      .run();
  tx.commit();
}

// The presented session, when given, is revoked at the new session's created_at in the same
// transaction as the insert. The cleanup then deletes this user's sessions that expired more than
// seven days before created_at, that is 7 * 24 * 3600 * 1000 = 604800000 ms.
void Repository::create_session(const NewSession& s, const std::optional<std::string>& replaces_token_hash) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  if (replaces_token_hash)
    conn->prepare("UPDATE sessions SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL")
        .bind_all(s.created_at, *replaces_token_hash)
        .run();
  conn->prepare(
          "INSERT INTO sessions (id, token_hash, csrf_hash, user_id, kind, tenant_id, created_at, "
          "expires_at, "
          "client_address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(s.id, s.token_hash, s.csrf_hash, s.user_id, s.kind, s.tenant_id, s.created_at, s.expires_at,
                s.client_address)
      .run();
  // Housekeeping: drop long-expired sessions of this user.
  conn->prepare("DELETE FROM sessions WHERE user_id = ? AND expires_at < ?")
      .bind_all(s.user_id, s.created_at - TimeMs{7} * 24 * 3600 * 1000)
      .run();
  tx.commit();
}

// Only unrevoked sessions with expires_at strictly after now match, so a session is dead at its
// exact expiry millisecond. The user's columns come from the same join, so callers see account
// status and password presence without a second query.
std::optional<SessionRow> Repository::find_session(const std::string& token_hash, TimeMs now) {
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
  row.user = UserRow{row.user_id, stmt.opt_text(7), stmt.opt_text(8), stmt.opt_text(9), stmt.text(10)};
  return row;
}

// The revoked_at IS NULL guard keeps the first revocation time; repeating the call changes
// nothing.
void Repository::revoke_session(const std::string& session_id, TimeMs now) {
  auto conn = db_.acquire();
  conn->prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
      .bind_all(now, session_id)
      .run();
}

void Repository::revoke_user_sessions(const std::string& user_id, TimeMs now) {
  auto conn = db_.acquire();
  conn->prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL")
      .bind_all(now, user_id)
      .run();
}

namespace {
// Selects the live sessions of `where` (with its arguments), revokes them, returns their ids.
template <typename... Args>
std::vector<std::string> revoke_where(db::Connection& conn, const std::string& where, TimeMs now,
                                      const Args&... args) {
  // The select is scoped so its statement is finished before the per-id updates run on the same
  // connection.
  Transaction tx(conn);
  std::vector<std::string> ids;
  {
    // `where` is spliced in as SQL text, so callers pass only fixed strings from this file; its
    // values are bound in order through bind_all.
    auto stmt = conn.prepare("SELECT id FROM sessions WHERE revoked_at IS NULL AND " + where);
    stmt.bind_all(args...);
    while (stmt.step()) ids.push_back(stmt.text(0));
  }
  // Each update repeats the revoked_at IS NULL guard, so a session revoked meanwhile by another
  // request keeps its earlier time but is still listed in the returned ids.
  for (const auto& id : ids)
    conn.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
        .bind_all(now, id)
        .run();
  tx.commit();
  return ids;
}

// How many sign-ins of one user are kept.
constexpr std::int64_t kKeptSignIns = 20;
}  // namespace

std::vector<std::string> Repository::revoke_other_sessions(const std::string& user_id,
                                                           const std::string& keep_session_id, TimeMs now) {
  auto conn = db_.acquire();
  // The id <> ? clause keeps the caller's own session alive while all the user's other live
  // sessions are revoked.
  return revoke_where(*conn, "user_id = ? AND id <> ?", now, user_id, keep_session_id);
}

std::vector<std::string> Repository::revoke_member_sessions(const std::string& user_id,
                                                            const std::string& tenant_id, bool all,
                                                            TimeMs now) {
  auto conn = db_.acquire();
  if (all) return revoke_where(*conn, "user_id = ?", now, user_id);
  // Sessions stored without a tenant (NULL tenant_id, as password sessions are created) never
  // satisfy tenant_id = ?, so only the `all` form reaches them.
  return revoke_where(*conn, "user_id = ? AND tenant_id = ?", now, user_id, tenant_id);
}

// The insert and the trim share one transaction. The trim keeps the newest kKeptSignIns (20) rows
// by logged_in_at, with ties broken by id, so a user's 21st sign-in deletes the oldest entry.
void Repository::record_sign_in(const std::string& user_id, const DeviceInfo& device, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  conn->prepare(
          "INSERT INTO sign_in_history (id, user_id, logged_in_at, device_type, os, browser, device_label) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(security::uuid_v7(now), user_id, now, device.device_type, device.os, device.browser,
                device.label)
      .run();
  conn->prepare(
          "DELETE FROM sign_in_history WHERE user_id = ? AND id NOT IN (SELECT id FROM sign_in_history "
          "WHERE user_id = ? ORDER BY logged_in_at DESC, id DESC LIMIT ?)")
      .bind_all(user_id, user_id, kKeptSignIns)
      .run();
  tx.commit();
}

Json Repository::recent_sign_ins(const std::string& user_id, std::int64_t limit) {
  auto conn = db_.acquire();
  // Uses the same ordering as the trim in record_sign_in, so entries come newest first; at most 20
  // rows exist per user, whatever the limit.
  auto stmt = conn->prepare(
      "SELECT id, logged_in_at, device_type, os, browser, device_label FROM sign_in_history "
      "WHERE user_id = ? ORDER BY logged_in_at DESC, id DESC LIMIT ?");
  stmt.bind_all(user_id, limit);
  Json entries = Json::array();
  while (stmt.step())
    entries.push_back({{"id", stmt.text(0)},
                       {"loggedInAt", iso_time(stmt.int64(1))},
                       {"deviceType", stmt.text(2)},
                       {"os", stmt.text(3)},
                       {"browser", stmt.text(4)},
                       {"deviceLabel", stmt.text(5)}});
  return entries;
}

void Repository::create_invitation(const TenantScope& scope, const std::string& email,
                                   const std::string& name, const std::string& role_id,
                                   const std::string& token_hash, TimeMs now, TimeMs expires_at) {
  auto conn = db_.acquire();
  // The tenant id is taken from the scope rather than from an argument, and only the token's hash
  // is written.
  conn->prepare(
          "INSERT INTO invitations (id, tenant_id, email, name, role_id, token_hash, created_at, expires_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(security::uuid_v7(now), scope.tenant_id(), email, name, role_id, token_hash, now, expires_at)
      .run();
}

std::optional<OpenInvitation> Repository::find_open_invitation(const std::string& token_hash, TimeMs now) {
  auto conn = db_.acquire();
  // Accepted invitations, and those whose expires_at is at or before now, do not match.
  auto stmt = conn->prepare(
      "SELECT id, tenant_id, email, name, role_id FROM invitations "
      "WHERE token_hash = ? AND accepted_at IS NULL AND expires_at > ?");
  stmt.bind_all(token_hash, now);
  if (!stmt.step()) return std::nullopt;
  return OpenInvitation{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4)};
}

std::optional<std::string> Repository::accept_invitation(const OpenInvitation& invitation,
                                                         const std::optional<std::string>& existing_user_id,
                                                         const std::string& password_hash, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  // Claims the invitation first: of two acceptances at once, only one goes on.
  auto claimed = conn->prepare("UPDATE invitations SET accepted_at = ? WHERE id = ? AND accepted_at IS NULL")
                     .bind_all(now, invitation.id)
                     .run();
  // Zero rows claimed means another acceptance already set accepted_at; the caller reports this as
  // not found.
  if (claimed == 0) return std::nullopt;
  std::string user_id;
  if (existing_user_id) {
    user_id = *existing_user_id;
  } else {
    // A new account takes its email and display name from the invitation, and its id is drawn from
    // the same now.
    user_id = security::uuid_v7(now);
    conn->prepare(
            "INSERT INTO users (id, email, display_name, password_hash, status, created_at) VALUES (?, ?, ?, "
            "?, "
            "'active', ?)")
        .bind_all(user_id, invitation.email, invitation.name, password_hash, now)
        .run();
  }
  // ON CONFLICT relies on a unique (tenant_id, user_id) pair in memberships; when that membership
  // exists, the insert does nothing and the call still returns the user id.
  conn->prepare(
          "INSERT INTO memberships (id, tenant_id, user_id, role_id, name, status, created_at) "
          "VALUES (?, ?, ?, ?, ?, 'active', ?) ON CONFLICT (tenant_id, user_id) DO NOTHING")
      .bind_all(security::uuid_v7(now), invitation.tenant_id, user_id, invitation.role_id, invitation.name,
                now)
      .run();
  tx.commit();
  return user_id;
}

}  // namespace n6::service::auth
