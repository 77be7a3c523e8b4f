/*
 * Moves one entity type's generic documents out of sync_entities into that type's own table, for
 * every tenant, and then deletes them from sync_entities. move_documents first reads every
 * document into memory. It then inserts each one through TableRows under a trusted scope for that
 * document's tenant. move_documents_step wraps this as a numbered migration step.
 */
#include "sync/document_move.hpp"

#include "db/sql_text.hpp"

namespace n6::service::sync {

void move_documents(db::Database& db, const SyncedTable& table) {
  const std::string entity_type(table.entity_type);
  std::vector<std::pair<std::string, EntityRow>> documents;  // tenant, row
  auto conn = db.acquire();
  {
    // The documents with the metadata columns of a synced table: the creator is the user of the
    // creating operation's record, and a document has no request fingerprint.
    auto stmt = conn->prepare(
        "SELECT e.tenant_id, e.entity_id, e.document, e.field_clocks, e.deleted_at, "
        "e.deleted_by_operation_id, "
        "e.created_by_operation_id, e.updated_by_operation_id, e.created_at, e.updated_at, NULL AS "
        "request_hash, "
        "COALESCE((SELECT o.user_id FROM sync_operations o WHERE o.tenant_id = e.tenant_id "
        "AND o.operation_id = e.created_by_operation_id ORDER BY o.recorded_at LIMIT 1), '') AS "
        "created_by_user_id "
        "FROM sync_entities e WHERE e.entity_type = ? ORDER BY e.tenant_id, e.entity_id");
    stmt.bind(1, entity_type);
    while (stmt.step()) {
      EntityRow row;
      row.entity_type = entity_type;
      row.entity_id = stmt.text(stmt.column("entity_id"));
      row.document = db::parse_json_column(stmt.text(stmt.column("document")), Json::object());
      read_meta(stmt, row);
      documents.emplace_back(stmt.text(stmt.column("tenant_id")), std::move(row));
    }
  }
  // All rows are collected before the first insert, and the block scope above has already closed
  // the select's statement.
  for (const auto& [tenant, row] : documents) {
    const auto scope = TrustedScope::of(tenant);
    TableRows rows(db, table);
    // A row the table already holds is left as it is, so a repeated run inserts nothing.
    if (!rows.find(scope, row.entity_id)) rows.insert(scope, row);
  }
  // Removes every document of the type, including any skipped because the table already had that
  // row.
  auto stmt = conn->prepare("DELETE FROM sync_entities WHERE entity_type = ?");
  stmt.bind(1, entity_type);
  stmt.run();
}

db::MigrationStep move_documents_step(int number, const SyncedTable& table) {
  db::MigrationStep step{number, {}};
  step.run = [&table](db::Database& db) { move_documents(db, table); };
  return step;
}

}  // namespace n6::service::sync
