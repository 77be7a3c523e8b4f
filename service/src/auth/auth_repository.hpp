// Users as sign-in sees them, sessions (tokens stored only as hashes), sign-in codes and
// invitations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "auth/auth_types.hpp"
#include "auth/user_agent.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::auth {

struct OpenInvitation {
  std::string id;
  std::string tenant_id;
  std::string email;
  std::string name;
  std::string role_id;
};

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  std::optional<UserRow> find_user_by_email(const std::string& email);
  void set_password_hash(const std::string& user_id, const std::string& password_hash);

  std::optional<CodeRow> find_active_code(const std::string& code_hash);
  std::vector<CodeRow> active_codes_for_user(const std::string& user_id);
  // Counts a failure against a code; locks it at `lock_after` failures. Returns true when locked.
  bool record_code_failure(const std::string& code_id, std::int64_t lock_after);
  void reset_code_failures(const std::string& code_id);
  // The first sign-in with a new employee's code activates the membership; false when it is
  // no longer waiting (deactivated meanwhile).
  bool activate_pending_membership(const std::string& membership_id);
  // Revokes the membership's active codes and stores a new one. Throws DbError with a
  // constraint kind when `code_hash` collides with another active code.
  void replace_sign_in_code(const std::string& membership_id, const std::string& code_hash, TimeMs now);

  void create_session(const NewSession& session, const std::optional<std::string>& replaces_token_hash);
  std::optional<SessionRow> find_session(const std::string& token_hash, TimeMs now);
  void revoke_session(const std::string& session_id, TimeMs now);
  void revoke_user_sessions(const std::string& user_id, TimeMs now);
  // Revokes the user's live sessions but `keep_session_id`; returns the revoked ones' ids.
  std::vector<std::string> revoke_other_sessions(const std::string& user_id,
                                                 const std::string& keep_session_id, TimeMs now);
  // Revokes the user's live sessions bound to `tenant_id` (employee sessions), or every live
  // session of the user when `all` is set; returns the revoked ones' ids.
  std::vector<std::string> revoke_member_sessions(const std::string& user_id, const std::string& tenant_id,
                                                  bool all, TimeMs now);

  // Sign-in history: one entry per sign-in; only the latest few of a user are kept.
  void record_sign_in(const std::string& user_id, const DeviceInfo& device, TimeMs now);
  Json recent_sign_ins(const std::string& user_id, std::int64_t limit);

  void create_invitation(const TenantScope& scope, const std::string& email, const std::string& name,
                         const std::string& role_id, const std::string& token_hash, TimeMs now,
                         TimeMs expires_at);
  std::optional<OpenInvitation> find_open_invitation(const std::string& token_hash, TimeMs now);
  // Accepts an open invitation: a new account with `password_hash` when `existing_user_id` is
  // empty; otherwise only the inviting tenant's membership of that account is added (an existing
  // membership, its role and status, and the account itself stay as they are). Returns the
  // user id, or nothing when the invitation was accepted meanwhile.
  std::optional<std::string> accept_invitation(const OpenInvitation& invitation,
                                               const std::optional<std::string>& existing_user_id,
                                               const std::string& password_hash, TimeMs now);

 private:
  db::Database& db_;
};

}  // namespace n6::service::auth
