// The migration step that moves an entity type's rows out of the sync area's generic documents
// (`sync_entities`) into the table its area gave it: databases made before the area had a table
// still hold the rows pushed until then as documents. Generic over the area's column table; runs
// once as a migration, inside the migration's transaction, and a second run finds nothing to move.
#pragma once

#include "db/migrations.hpp"
#include "sync/synced_table.hpp"

namespace n6::service::sync {

// Moves every tenant's documents of `table.entity_type` into `table` (a row the table holds
// already stays as it is), with their clocks, tombstones, operations and times; the creator is
// the user who pushed the creating operation. `table` must outlive the step.
void move_documents(db::Database& db, const SyncedTable& table);

db::MigrationStep move_documents_step(int number, const SyncedTable& table);

}  // namespace n6::service::sync
