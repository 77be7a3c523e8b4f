/*
 * Provides the notification tables as ordered migration steps: one row per notification with its
 * audience stored as text, one recipient row per user whose read_at stays NULL until read, and
 * later an index on tenant and creation time.
 */
#include "notifications/notifications_area.hpp"

namespace n6::service::notifications {

std::vector<db::MigrationStep> migrations() {
  return {
      {1, R"sql(
CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  type TEXT NOT NULL,
  subject_en TEXT NOT NULL,
  subject_ar TEXT NOT NULL,
  payload TEXT NOT NULL,
  required_permissions TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE notification_recipients (
  id TEXT PRIMARY KEY,
  notification_id TEXT NOT NULL REFERENCES notifications(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  read_at BIGINT
);
CREATE INDEX notification_recipients_user ON notification_recipients(user_id);
)sql",
       1},
      {2, "CREATE INDEX notifications_tenant ON notifications(tenant_id, created_at);", 2},
  };
}

}  // namespace n6::service::notifications
