/*
 * Registers ordered migration steps per area and applies, in one locked transaction, every step
 * not yet recorded in schema_steps. Steps that the single earlier schema_migrations table of a
 * SQLite database already marks as done are recorded without running. Each applied or skipped step
 * is written to schema_steps, so later runs look only at that table.
 */
#include "db/migrations.hpp"

#include <stdexcept>

namespace n6::service::db {

void Migrations::add(std::string area, std::vector<MigrationStep> steps) {
  // Steps must be numbered 1, 2, 3 in list order; for example numbers 1, 2, 4 throw at the third
  // step.
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].number != static_cast<int>(i + 1))
      throw std::logic_error("migration steps of " + area + " must be numbered 1, 2, … in order");
  for (const auto& known : areas_)
    if (known.name == area) throw std::logic_error("migrations of " + area + " added twice");
  areas_.push_back(Area{std::move(area), std::move(steps)});
}

int Migrations::known_count() const {
  int count = 0;
  for (const auto& area : areas_) count += static_cast<int>(area.steps.size());
  return count;
}

namespace {

// The version recorded by the single list of earlier releases (0 when there is none).
int legacy_version(Connection& conn) {
  // Only SQLite databases can carry the earlier list.
  if (conn.dialect() != Dialect::Sqlite) return 0;
  {
    auto stmt =
        conn.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'");
    if (!stmt.step()) return 0;
  }
  auto stmt = conn.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  stmt.step();
  return static_cast<int>(stmt.int64(0));
}

}  // namespace

int Migrations::apply(Database& db, std::int64_t now_ms) const {
  auto conn = db.acquire();
  // One transaction covers all steps, and the lock keeps two starting PostgreSQL instances from
  // applying the same step.
  Transaction tx(*conn);
  lock_for_update(*conn, "n6:schema");
  conn->exec(
      "CREATE TABLE IF NOT EXISTS schema_steps (area TEXT NOT NULL, step BIGINT NOT NULL, "
      "applied_at BIGINT NOT NULL, PRIMARY KEY (area, step))");
  const int legacy = legacy_version(*conn);
  int applied = 0;
  for (const auto& area : areas_) {
    for (const auto& step : area.steps) {
      {
        auto stmt = conn->prepare("SELECT 1 FROM schema_steps WHERE area = ? AND step = ?");
        stmt.bind_all(area.name, step.number);
        if (stmt.step()) continue;
      }
      // A step with legacy_version 0 always runs; with an earlier version of 5, a step marked 3
      // counts as done and one marked 6 runs.
      const bool done_before = step.legacy_version != 0 && step.legacy_version <= legacy;
      if (!done_before) {
        if (!step.sql.empty()) conn->exec(step.sql);
        // Runs in this thread, so an acquire inside step.run gets this same connection and stays
        // in the transaction.
        if (step.run) step.run(db);
        ++applied;
      }
      auto stmt = conn->prepare("INSERT INTO schema_steps (area, step, applied_at) VALUES (?, ?, ?)");
      // Recorded even when skipped as done before, so the earlier list is not consulted for it
      // again.
      stmt.bind_all(area.name, step.number, now_ms).run();
    }
  }
  tx.commit();
  // Counts only steps that actually ran.
  return applied;
}

int Migrations::applied_count(Database& db) const {
  auto conn = db.acquire();
  auto stmt = conn->prepare("SELECT COUNT(*) FROM schema_steps");
  stmt.step();
  return static_cast<int>(stmt.int64(0));
}

}  // namespace n6::service::db
