// Notifications and their recipients.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/common.hpp"
#include "db/database.hpp"
#include "db/paging.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::notifications {

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  // The scope user's notifications, newest first.
  db::ListResult list(const TenantScope& scope, const db::Page& page);
  // Marks one of the scope user's notifications read; the time it was read, or nothing when unknown.
  std::optional<TimeMs> mark_read(const TenantScope& scope, const std::string& recipient_id, TimeMs now);
  // A notification with one recipient row per active member holding every required permission.
  // Returns the notification id and the recipients' user ids.
  std::pair<std::string, std::vector<std::string>> create(
      const TenantScope& scope, const std::string& type, const std::string& subject_en,
      const std::string& subject_ar, const Json& payload,
      const std::vector<std::string>& required_permissions, TimeMs now);

 private:
  db::Database& db_;
};

}  // namespace n6::service::notifications
