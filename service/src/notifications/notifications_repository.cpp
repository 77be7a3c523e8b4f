/*
 * Stores notifications and the per-user recipient rows that fan them out, always filtered by the
 * scope's tenant. create writes the notification, picks recipients from active memberships whose
 * role permissions cover every required one and inserts a recipient row for each; list joins those
 * rows back for one user, and mark_read stamps one of them.
 */
#include "notifications/notifications_repository.hpp"

#include <algorithm>

#include "common/security.hpp"
#include "db/sql_text.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::notifications {

using db::Transaction;

db::ListResult Repository::list(const TenantScope& scope, const db::Page& page) {
  auto conn = db_.acquire();
  const std::string& tenant_id = scope.tenant_id();
  // Sorting by created_at and then id gives rows with equal created_at a fixed order from page to
  // page.
  return db::fetch_page(
      *conn,
      "n.id, n.type, n.subject_en, n.subject_ar, n.payload, n.required_permissions, n.created_at, r.id, "
      "r.read_at",
      "FROM notification_recipients r JOIN notifications n ON n.id = r.notification_id "
      "WHERE n.tenant_id = ? AND r.user_id = ?",
      "n.created_at DESC, n.id DESC", page,
      [&](db::Statement& s) {
        Json item = {{"id", s.text(0)},
                     {"tenantId", tenant_id},
                     {"type", s.text(1)},
                     {"subject", {{"en", s.text(2)}, {"ar", s.text(3)}}},
                     {"payload", db::parse_json_column(s.text(4), Json::object())},
                     {"audience", {{"requiredPermissions", tenancy::parse_permissions(s.text(5))}}},
                     {"createdAt", iso_time(s.int64(6))},
                     {"recipientId", s.text(7)}};
        item["readAt"] = db::opt_time(s, 8);
        return item;
      },
      tenant_id, scope.user_id());
}

std::optional<TimeMs> Repository::mark_read(const TenantScope& scope, const std::string& recipient_id,
                                            TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  std::optional<TimeMs> read_at;
  {
    // The join checks that the recipient row belongs to both the scope user and the tenant;
    // another user's id behaves like an unknown one and returns nothing before commit.
    auto stmt = conn->prepare(
        "SELECT r.read_at FROM notification_recipients r JOIN notifications n ON n.id = r.notification_id "
        "WHERE r.id = ? AND r.user_id = ? AND n.tenant_id = ?");
    stmt.bind_all(recipient_id, scope.user_id(), scope.tenant_id());
    if (!stmt.step()) return std::nullopt;
    // An existing read_at is kept, so marking twice returns the first time, and the UPDATE's
    // read_at IS NULL guard then changes nothing.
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

std::pair<std::string, std::vector<std::string>> Repository::create(
    const TenantScope& scope, const std::string& type, const std::string& subject_en,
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
    stmt.bind_all(id, scope.tenant_id(), type, subject_en, subject_ar, db::dump_json(payload),
                  db::dump_json(Json(required_permissions)), now)
        .run();
  }
  std::vector<std::string> recipients;
  {
    auto stmt = conn->prepare(
        "SELECT m.user_id, r.permissions FROM memberships m JOIN roles r ON r.id = m.role_id "
        "WHERE m.tenant_id = ? AND m.status = 'active' ORDER BY m.created_at, m.id");
    stmt.bind(1, scope.tenant_id());
    // A member becomes a recipient only when every required permission appears in their role's
    // permissions; an empty requirement list would take every active member.
    while (stmt.step()) {
      auto held = tenancy::parse_permissions(stmt.text(1));
      bool all = std::all_of(
          required_permissions.begin(), required_permissions.end(),
          [&](const std::string& p) { return std::find(held.begin(), held.end(), p) != held.end(); });
      if (all) recipients.push_back(stmt.text(0));
    }
  }
  for (const auto& user_id : recipients) {
    auto stmt =
        conn->prepare("INSERT INTO notification_recipients (id, notification_id, user_id) VALUES (?, ?, ?)");
    // Each recipient row gets its own uuid_v7 from the same timestamp.
    stmt.bind_all(security::uuid_v7(now), id, user_id).run();
  }
  tx.commit();
  return {id, recipients};
}

}  // namespace n6::service::notifications
