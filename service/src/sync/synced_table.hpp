// A synced area's own table, described once: which document field sits in which column (and of
// what type), where the document's other fields go, the columns computed from the document, and
// the metadata columns every synced table shares (sync/synced_row.hpp). Rows are read by column
// name from this one table, so the SELECT list, the INSERT and the UPDATE cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

enum class ColumnType {
  Text,      // a text
  Integer,   // a whole number (BIGINT)
  TextList,  // a list of texts, as JSON text
  List,      // any list, as JSON text
  Number,    // any finite number, as JSON text (statements bind integers and text only)
  Boolean,   // true or false, as 1 or 0
};

struct FieldColumn {
  std::string_view field;   // the document's field
  std::string_view column;  // its column
  ColumnType type;
  // Whether the document always holds the field (null while the column is NULL); otherwise it
  // holds it only while the field clocks name it.
  bool always = false;
  // What a NOT NULL column stores while the document has no value of its type (the stored text).
  const char* empty = nullptr;
};

// A column computed from the whole document (a search key).
struct DerivedColumn {
  std::string_view column;
  std::string (*value)(const Json& document);
};

struct SyncedTable {
  std::string_view entity_type;
  std::string_view table;
  std::string_view id_column;
  std::span<const FieldColumn> fields;
  // The document's other fields (and a known field whose value does not fit its column), as a
  // JSON object; without one they are not kept.
  std::string_view extra_column = {};
  std::span<const DerivedColumn> derived = {};
};

// Every column a row is read from: the id, the field columns, the extra column, the metadata.
std::string select_list(const SyncedTable& table);
// The metadata of the row a statement is on, read by the metadata columns' names.
void read_meta(const db::Statement& statement, SyncedRowMeta& meta);
// The row a statement that selected `select_list(table)` is on.
EntityRow row_from(const SyncedTable& table, const db::Statement& statement);

// The rows of one synced table. Every method takes the verified tenant scope; writes run in
// the caller's transaction when there is one.
class TableRows {
 public:
  TableRows(db::Database& db, const SyncedTable& table) : db_(db), table_(table) {}

  // One row, deleted or not.
  std::optional<EntityRow> find(const TenantScope& scope, const std::string& id);
  // Writes every column, the times and creator as the row holds them.
  void insert(const TenantScope& scope, const EntityRow& row);
  // Writes the document, clocks, tombstone, updated_by_operation_id and updated_at.
  void write(const TenantScope& scope, const EntityRow& row);
  // Live rows with an id above `after_id`, in id order.
  std::vector<EntityRow> live_after(const TenantScope& scope, const std::string& after_id,
                                    std::int64_t limit);
  std::int64_t live_count(const TenantScope& scope);
  // The ids of the rows (deleted ones too) that `user_id` created.
  std::set<std::string> created_by(const TenantScope& scope, const std::string& user_id);
  // Live rows whose field column `column` holds `value`, in `order_by` (the caller's SQL text).
  std::vector<EntityRow> live_where(const TenantScope& scope, std::string_view column,
                                    const std::string& value, std::string_view order_by);

 private:
  std::vector<EntityRow> select(const std::string& where_and_order, const std::vector<std::string>& args,
                                std::optional<std::int64_t> limit);

  db::Database& db_;
  const SyncedTable& table_;
};

}  // namespace n6::service::sync
