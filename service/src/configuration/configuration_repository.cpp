/*
 * Stores and reads configuration overrides as JSON text. initialise writes version 1 with a
 * matching draft. published reads the highest version, and publish_tenant_overrides merges a patch
 * onto it as the next version and copies the result into the draft. Writes run inside a
 * Transaction. Read-modify-write methods first take a named lock, so concurrent callers for the
 * same tenant or user build on each other's results.
 */
#include "configuration/configuration_repository.hpp"

#include "common/security.hpp"
#include "db/sql_text.hpp"

namespace n6::service::configuration {

using db::Transaction;

namespace {
// Shallow merge: each top-level key in patch replaces the target's value, and a null value removes
// the key. E.g. {a:1,b:2} patched with {b:null,c:3} gives {a:1,c:3}.
void merge_into(Json& target, const Json& patch) {
  for (const auto& [key, value] : patch.items()) {
    if (value.is_null())
      target.erase(key);
    else
      target[key] = value;
  }
}
}  // namespace

// Writes version number 1 and a draft based on it, so a second call for the same tenant conflicts
// with both primary keys. Non-object overrides are stored as {}.
void Repository::initialise(const TenantScope& scope, const Json& overrides, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  const Json values = overrides.is_object() ? overrides : Json::object();
  {
    auto stmt = conn->prepare(
        "INSERT INTO config_versions (tenant_id, version_number, version_id, overrides, published_at) "
        "VALUES (?, 1, ?, ?, ?)");
    stmt.bind_all(scope.tenant_id(), security::uuid_v7(now), db::dump_json(values), now).run();
  }
  {
    auto stmt = conn->prepare(
        "INSERT INTO config_drafts (tenant_id, overrides, base_version_number, lock_version, updated_at) "
        "VALUES (?, ?, 1, 1, ?)");
    stmt.bind_all(scope.tenant_id(), db::dump_json(values), now).run();
  }
  tx.commit();
}

ConfigLayer Repository::published(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT overrides, version_number FROM config_versions WHERE tenant_id = ? "
      "ORDER BY version_number DESC LIMIT 1");
  stmt.bind(1, scope.tenant_id());
  // With no published row, a default-constructed ConfigLayer is returned, and
  // publish_tenant_overrides builds its next version on that.
  if (!stmt.step()) return {};
  return ConfigLayer{db::parse_json_column(stmt.text(0), Json::object()), stmt.int64(1)};
}

ConfigLayer Repository::draft(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT overrides, base_version_number FROM config_drafts WHERE tenant_id = ?");
  stmt.bind(1, scope.tenant_id());
  if (!stmt.step()) return {};
  return ConfigLayer{db::parse_json_column(stmt.text(0), Json::object()), stmt.int64(1)};
}

Json Repository::user_overrides(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT overrides FROM user_preferences WHERE tenant_id = ? AND user_id = ?");
  stmt.bind_all(scope.tenant_id(), scope.user_id());
  if (!stmt.step()) return Json::object();
  return db::parse_json_column(stmt.text(0), Json::object());
}

Json Repository::merge_user_overrides(const TenantScope& scope, const Json& patch, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  // Serialises patches for the same tenant and user, so each merges onto the previous result
  // rather than both starting from the same stored object.
  db::lock_for_update(*conn, "user_preferences:" + scope.tenant_id() + ":" + scope.user_id());
  Json merged = user_overrides(scope);
  merge_into(merged, patch);
  {
    // Inserts the first preferences row or replaces the stored object. The merged set, not just
    // the patch, is returned to the caller.
    auto stmt = conn->prepare(
        "INSERT INTO user_preferences (tenant_id, user_id, overrides, updated_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (tenant_id, user_id) DO UPDATE SET overrides = excluded.overrides, "
        "updated_at = excluded.updated_at");
    stmt.bind_all(scope.tenant_id(), scope.user_id(), db::dump_json(merged), now).run();
  }
  tx.commit();
  return merged;
}

std::int64_t Repository::publish_tenant_overrides(const TenantScope& scope, const Json& overrides,
                                                  const std::optional<std::string>& by, TimeMs now) {
  auto conn = db_.acquire();
  Transaction tx(*conn);
  // Taken before reading the current version, so two publishes for one tenant cannot compute the
  // same next number.
  db::lock_for_update(*conn, "config_versions:" + scope.tenant_id());
  auto current = published(scope);
  Json merged = current.overrides;
  merge_into(merged, overrides);
  // E.g. current version 3 gives 4; the primary key on (tenant_id, version_number) rejects a
  // duplicate number.
  const std::int64_t version = current.version_number + 1;
  {
    auto stmt = conn->prepare(
        "INSERT INTO config_versions (tenant_id, version_number, version_id, overrides, published_at, "
        "published_by) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    stmt.bind_all(scope.tenant_id(), version, security::uuid_v7(now), db::dump_json(merged), now, by).run();
  }
  {
    // Resets the draft to the just-published overrides and rebases it on the new version. An
    // existing draft's lock_version goes up by one, e.g. 1 to 2, while a newly inserted draft
    // starts at 1.
    auto stmt = conn->prepare(
        "INSERT INTO config_drafts (tenant_id, overrides, base_version_number, lock_version, updated_at, "
        "updated_by) VALUES (?, ?, ?, 1, ?, ?) ON CONFLICT (tenant_id) DO UPDATE SET overrides = "
        "excluded.overrides, "
        "base_version_number = excluded.base_version_number, lock_version = config_drafts.lock_version + 1, "
        "updated_at = excluded.updated_at, updated_by = excluded.updated_by");
    stmt.bind_all(scope.tenant_id(), db::dump_json(merged), version, now, by).run();
  }
  tx.commit();
  return version;
}

}  // namespace n6::service::configuration
