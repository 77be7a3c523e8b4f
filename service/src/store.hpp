// The repository layer over SQLite: numbered migrations and every query the
// service runs. A PostgreSQL store could implement the same interface.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common.hpp"
#include "db.hpp"

namespace n6::service {

struct Page {
  std::int64_t offset = 0;
  std::int64_t limit = 20;
};

struct ListResult {
  Json items = Json::array();
  std::int64_t total = 0;
};

struct UserRow {
  std::string id;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  std::optional<std::string> password_hash;
  std::string status;
};

struct SessionRow {
  std::string id;
  std::string user_id;
  std::string kind;  // "password" or "employee"
  std::optional<std::string> tenant_id;
  std::string csrf_hash;
  TimeMs created_at = 0;
  TimeMs expires_at = 0;
  UserRow user;
};

struct NewSession {
  std::string id;
  std::string token_hash;
  std::string csrf_hash;
  std::string user_id;
  std::string kind;
  std::optional<std::string> tenant_id;
  TimeMs created_at = 0;
  TimeMs expires_at = 0;
  std::string client_address;
};

struct MembershipRow {
  std::string id;
  std::string tenant_id;
  std::string user_id;
  std::string role_id;
  std::string role_slug;
  std::vector<std::string> permissions;
  std::string status;
};

struct TenantRow {
  std::string id;
  std::string slug;
  std::string display_name;
  std::string business_template;
};

struct CodeRow {
  std::string id;
  std::string membership_id;
  std::string user_id;
  std::string tenant_id;
  std::string code_hash;
  std::string membership_status;
  std::string user_status;
  std::int64_t failed_attempts = 0;
};

struct ConfigLayer {
  Json overrides = Json::object();
  std::int64_t version_number = 0;
};

struct AcceptedInvitation {
  std::string user_id;
  std::string email;
  std::string tenant_id;
};

class Store {
 public:
  Store(const std::string& path, std::size_t pool_size);

  // Applies the numbered migrations that are not applied yet; returns the schema version.
  int migrate();
  int schema_version();
  bool ping();

  // Users and sign-in.
  std::optional<UserRow> find_user_by_email(const std::string& email);
  std::optional<CodeRow> find_active_code(const std::string& code_hash);
  std::vector<CodeRow> active_codes_for_user(const std::string& user_id);
  // Counts a failure against a code; locks it at `lock_after` failures. Returns true when locked.
  bool record_code_failure(const std::string& code_id, std::int64_t lock_after);
  void reset_code_failures(const std::string& code_id);

  // Sessions (tokens are stored only as hashes).
  void create_session(const NewSession& session, const std::optional<std::string>& replaces_token_hash);
  std::optional<SessionRow> find_session(const std::string& token_hash, TimeMs now);
  void revoke_session(const std::string& session_id, TimeMs now);
  void revoke_user_sessions(const std::string& user_id, TimeMs now);

  // Tenants, memberships, branches.
  std::optional<TenantRow> tenant(const std::string& tenant_id);
  std::optional<TenantRow> tenant_by_slug(const std::string& slug);
  std::optional<MembershipRow> active_membership(const std::string& tenant_id, const std::string& user_id);
  std::optional<std::string> first_tenant_of(const std::string& user_id);
  ListResult memberships(const std::string& user_id, const std::string& q, const Page& page);
  ListResult branches(const std::string& tenant_id, bool include_deleted, const Page& page);
  bool branch_in_tenant(const std::string& tenant_id, const std::string& branch_id);
  ListResult roles(const std::string& tenant_id, bool include_deleted, const std::string& q,
                   const Page& page);
  ListResult members(const std::string& tenant_id, const std::string& q, const Page& page);

  // Configuration layers.
  ConfigLayer published_config(const std::string& tenant_id);
  ConfigLayer draft_config(const std::string& tenant_id);
  Json user_overrides(const std::string& tenant_id, const std::string& user_id);
  // Merges `patch` into the user's overrides (null removes a key) in one transaction;
  // returns the merged overrides.
  Json merge_user_overrides(const std::string& tenant_id, const std::string& user_id, const Json& patch,
                            TimeMs now);
  // Writes a new published version with `overrides` merged in, and the draft along.
  std::int64_t publish_tenant_overrides(const std::string& tenant_id, const Json& overrides,
                                        const std::optional<std::string>& by, TimeMs now);

  // Support sessions, notifications.
  Json active_support_sessions(const std::string& tenant_id, TimeMs now);
  void add_support_session(const std::string& tenant_id, const std::string& kind,
                           const std::string& admin_email, const std::string& mode, TimeMs now,
                           TimeMs expires_at);
  ListResult notifications(const std::string& tenant_id, const std::string& user_id, const Page& page);
  std::optional<TimeMs> mark_notification_read(const std::string& tenant_id, const std::string& user_id,
                                               const std::string& recipient_id, TimeMs now);
  // Creates a notification with one recipient row per active member holding every
  // required permission. Returns the notification id and the recipients' user ids.
  std::pair<std::string, std::vector<std::string>> create_notification(
      const std::string& tenant_id, const std::string& type, const std::string& subject_en,
      const std::string& subject_ar, const Json& payload,
      const std::vector<std::string>& required_permissions, TimeMs now);

  // Invitations.
  void create_invitation(const std::string& tenant_id, const std::string& email, const std::string& name,
                         const std::string& role_slug, const std::string& token_hash, TimeMs now,
                         TimeMs expires_at);
  std::optional<AcceptedInvitation> accept_invitation(const std::string& token_hash,
                                                      const std::string& password_hash, TimeMs now);

  // Creation (seed, tests, administration).
  // Creates a tenant with its built-in roles, a default branch and configuration version 1.
  TenantRow create_tenant(const std::string& slug, const std::string& display_name,
                          const std::string& business_template, const std::string& default_branch_name,
                          const Json& overrides, TimeMs now);
  std::string add_branch(const std::string& tenant_id, const std::string& name, TimeMs now);
  std::string create_user(const std::optional<std::string>& email, const std::string& display_name,
                          const std::optional<std::string>& password_hash, TimeMs now);
  void set_password_hash(const std::string& user_id, const std::string& password_hash);
  std::string add_membership(const std::string& tenant_id, const std::string& user_id,
                             const std::string& role_slug, const std::string& name, TimeMs now);
  std::optional<std::string> find_membership_id(const std::string& tenant_id, const std::string& user_id);
  std::optional<std::string> find_membership_by_name(const std::string& tenant_id, const std::string& name);
  // Revokes the membership's active codes and stores a new one. Throws DbError with
  // a constraint code when `code_hash` collides with another active code.
  void replace_sign_in_code(const std::string& membership_id, const std::string& code_hash, TimeMs now);

  db::Database& database() { return db_; }

 private:
  db::Database db_;
};

}  // namespace n6::service
