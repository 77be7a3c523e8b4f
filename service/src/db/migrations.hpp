// Numbered schema steps, contributed by each feature area and applied once, in order, under
// a lock that serialises service processes starting together on one database.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace n6::service::db {

struct MigrationStep {
  int number;            // 1, 2, … within its area
  std::string_view sql;  // portable DDL (TEXT, BIGINT, partial indexes, ON CONFLICT)
  // The number this step had in the single list used before areas had their own (0: none).
  // A database migrated by that list has the step already.
  int legacy_version = 0;
  // Work the step does after its SQL, in the same transaction (moving rows between tables).
  std::function<void(Database&)> run = {};
};

class Migrations {
 public:
  // Areas are added in dependency order (an area's tables may refer to earlier areas' tables).
  void add(std::string area, std::vector<MigrationStep> steps);
  // Applies the steps not applied yet; returns how many were applied.
  int apply(Database& db, std::int64_t now_ms) const;
  // Steps applied in the database, and steps this service knows.
  int applied_count(Database& db) const;
  int known_count() const;

 private:
  struct Area {
    std::string name;
    std::vector<MigrationStep> steps;
  };
  std::vector<Area> areas_;
};

}  // namespace n6::service::db
