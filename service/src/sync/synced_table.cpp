/*
 * Maps entity documents to and from the columns of a synced table and runs the row queries behind
 * TableRows. Writes use one shared column order: field columns, then the extra column, then
 * derived columns, which `document_values` and `write_columns` each produce. `insert` puts
 * tenant_id and the id in front of that order and every metadata column after it. `write` appends
 * only the metadata that can change, then the tenant and id for its WHERE. Reads go through
 * `select_list` and `row_from`, which find each column by name, and every query filters by the
 * scope's tenant id.
 */
#include "sync/synced_table.hpp"

#include <algorithm>
#include <variant>

#include "db/sql_text.hpp"
#include "sync/synced_row.hpp"

namespace n6::service::sync {

namespace {

// Metadata column names in the order of SyncedRowMeta; `insert` appends its metadata values in
// this same order, so the two lists must change together.
constexpr std::string_view kMetaColumns[] = {
    "field_clocks", "created_by_user_id", "created_by_operation_id", "updated_by_operation_id",
    "request_hash", "deleted_at",         "deleted_by_operation_id", "created_at",
    "updated_at"};

// A value bound to one column: NULL, a whole number or a text.
using ColumnValue = std::variant<std::monostate, std::int64_t, std::string>;

// Whether a JSON value can be stored in a column of this type; a value that does not fit is kept
// in the extra object instead.
bool fits(ColumnType type, const Json& value) {
  switch (type) {
    case ColumnType::Text:
      return value.is_string();
    case ColumnType::Integer:
      // Signed integers pass as they are; unsigned ones pass only up to INT64_MAX, so
      // 9223372036854775808 goes to the extra object rather than wrapping when read as int64.
      return (value.is_number_integer() && !value.is_number_unsigned()) ||
             (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT64_MAX);
    case ColumnType::TextList:
      return value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
    case ColumnType::List:
      return value.is_array();
    case ColumnType::Number:
      return value.is_number();
    case ColumnType::Boolean:
      return value.is_boolean();
  }
  return false;
}

// Precondition: `fits(type, value)` holds. Texts and integers bind as they are, booleans as 1 or
// 0, and TextList, List and Number as JSON text.
ColumnValue encode(ColumnType type, const Json& value) {
  switch (type) {
    case ColumnType::Text:
      return value.get<std::string>();
    case ColumnType::Integer:
      return value.get<std::int64_t>();
    case ColumnType::Boolean:
      return std::int64_t{value.get<bool>() ? 1 : 0};
    default:
      return db::dump_json(value);
  }
}

// SQL NULL gives JSON null for every type. Unparsable list text falls back to an empty array, and
// stored Number text that does not parse to a number becomes null.
Json decode(ColumnType type, const db::Statement& s, int column) {
  if (s.is_null(column)) return nullptr;
  switch (type) {
    case ColumnType::Text:
      return s.text(column);
    case ColumnType::Integer:
      return s.int64(column);
    case ColumnType::TextList:
    case ColumnType::List:
      return db::parse_json_column(s.text(column), Json::array());
    case ColumnType::Number: {
      Json value = db::parse_json_column(s.text(column), Json(nullptr));
      return value.is_number() ? value : Json(nullptr);
    }
    case ColumnType::Boolean:
      return s.int64(column) != 0;
  }
  return nullptr;
}

// The columns a document is written to, in the order of `write_columns`.
std::vector<ColumnValue> document_values(const SyncedTable& table, const Json& document) {
  std::vector<ColumnValue> out;
  // A field with no column, or a known field whose non-null value does not fit, goes here. A null
  // known field is not kept, because its column already holds NULL.
  Json extra = Json::object();
  for (const auto& [field, value] : document.items()) {
    auto known = std::find_if(table.fields.begin(), table.fields.end(),
                              [&](const FieldColumn& c) { return c.field == field; });
    if (known == table.fields.end() || !(value.is_null() || fits(known->type, value))) extra[field] = value;
  }
  // For {"age":"ten"} with an Integer column for age, the column gets its `empty` text or NULL and
  // the extra object gets "ten"; `row_from` later restores "ten".
  for (const auto& column : table.fields) {
    auto it = document.find(std::string(column.field));
    if (it != document.end() && !it->is_null() && fits(column.type, *it))
      out.push_back(encode(column.type, *it));
    else if (column.empty)
      out.push_back(std::string(column.empty));
    else
      out.emplace_back();  // NULL
  }
  // The extra object is written even when empty, so the column is never left with a stale value
  // after an update.
  if (!table.extra_column.empty()) out.push_back(db::dump_json(extra));
  // Derived values see the whole document, unknown fields included.
  for (const auto& derived : table.derived) out.push_back(derived.value(document));
  return out;
}

// The field, extra and derived columns, in the order of `document_values`.
std::vector<std::string_view> write_columns(const SyncedTable& table) {
  // Must produce exactly the order of `document_values`; any mismatch would bind values to the
  // wrong columns.
  std::vector<std::string_view> out;
  for (const auto& column : table.fields) out.push_back(column.column);
  if (!table.extra_column.empty()) out.push_back(table.extra_column);
  for (const auto& derived : table.derived) out.push_back(derived.column);
  return out;
}

ColumnValue optional_text(const std::optional<std::string>& value) {
  return value ? ColumnValue(*value) : ColumnValue(std::monostate{});
}
ColumnValue optional_time(const std::optional<TimeMs>& value) {
  return value ? ColumnValue(*value) : ColumnValue(std::monostate{});
}

// Placeholders are numbered from 1 in vector order; std::monostate binds SQL NULL.
void bind_values(db::Statement& stmt, const std::vector<ColumnValue>& values) {
  int index = 1;
  for (const auto& value : values) {
    if (const auto* number = std::get_if<std::int64_t>(&value))
      stmt.bind(index++, *number);
    else if (const auto* text = std::get_if<std::string>(&value))
      stmt.bind(index++, *text);
    else
      stmt.bind(index++, db::Null{});
  }
}

// The suffix follows each name, so `write` can build "a = ?, b = ?".
std::string joined(const std::vector<std::string_view>& names, std::string_view suffix = {}) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
    out += suffix;
  }
  return out;
}

}  // namespace

std::string synced_table_sql(std::string_view table, std::string_view id_column,
                             std::string_view own_columns) {
  // `own_columns` and `kSyncedRowColumnsSql` both end each line with a comma, so the PRIMARY KEY
  // clause can follow directly.
  std::string sql =
      "CREATE TABLE " + std::string(table) + " (\n  tenant_id TEXT NOT NULL REFERENCES tenants(id),\n  ";
  sql += id_column;
  sql += " TEXT NOT NULL,\n";
  sql += own_columns;
  sql += kSyncedRowColumnsSql;
  sql += "  PRIMARY KEY (tenant_id, " + std::string(id_column) + ")\n);\n";
  return sql;
}

// Derived columns are not selected: they are written for searching and never read back into the
// document.
std::string select_list(const SyncedTable& table) {
  std::vector<std::string_view> names{table.id_column};
  for (const auto& column : table.fields) names.push_back(column.column);
  if (!table.extra_column.empty()) names.push_back(table.extra_column);
  for (auto meta : kMetaColumns) names.push_back(meta);
  return joined(names);
}

// Each metadata column is looked up by name, so any SELECT that includes these names works;
// unparsable clocks read as an empty object.
void read_meta(const db::Statement& s, SyncedRowMeta& meta) {
  meta.field_clocks = db::parse_json_column(s.text(s.column("field_clocks")), Json::object());
  meta.created_by_user_id = s.text(s.column("created_by_user_id"));
  meta.created_by_operation_id = s.text(s.column("created_by_operation_id"));
  meta.updated_by_operation_id = s.text(s.column("updated_by_operation_id"));
  meta.request_hash = s.opt_text(s.column("request_hash"));
  meta.deleted_at = s.opt_int64(s.column("deleted_at"));
  meta.deleted_by_operation_id = s.opt_text(s.column("deleted_by_operation_id"));
  meta.created_at = s.int64(s.column("created_at"));
  meta.updated_at = s.int64(s.column("updated_at"));
}

EntityRow row_from(const SyncedTable& table, const db::Statement& s) {
  EntityRow row;
  row.entity_type = std::string(table.entity_type);
  row.entity_id = s.text(s.column(table.id_column));
  read_meta(s, row);
  // A field not marked `always` appears only while the field clocks have a key for it, so a field
  // never set stays absent instead of becoming null.
  for (const auto& column : table.fields)
    if (column.always || row.field_clocks.contains(std::string(column.field)))
      row.document[std::string(column.field)] = decode(column.type, s, s.column(column.column));
  // Extra fields are applied last and overwrite a same-named column value; this is how a known
  // field stored in extra because it did not fit comes back with its original value.
  if (!table.extra_column.empty()) {
    const Json extra = db::parse_json_column(s.text(s.column(table.extra_column)), Json::object());
    for (const auto& [field, value] : extra.items()) row.document[field] = value;
  }
  return row;
}

// `where_and_order` is spliced in as SQL text; only `args` (bound as text, in order) and the limit
// are parameters, and the limit placeholder comes after the args.
std::vector<EntityRow> TableRows::select(const std::string& where_and_order,
                                         const std::vector<std::string>& args,
                                         std::optional<std::int64_t> limit) {
  auto conn = db_.acquire();
  std::string sql =
      "SELECT " + select_list(table_) + " FROM " + std::string(table_.table) + " " + where_and_order;
  if (limit) sql += " LIMIT ?";
  auto stmt = conn->prepare(sql);
  int index = 1;
  for (const auto& arg : args) stmt.bind(index++, arg);
  // The limit is clamped to at least 1, so 0 or a negative limit still returns up to one row.
  if (limit) stmt.bind(index, std::max<std::int64_t>(*limit, 1));
  std::vector<EntityRow> out;
  while (stmt.step()) out.push_back(row_from(table_, stmt));
  return out;
}

std::optional<EntityRow> TableRows::find(const TenantScope& scope, const std::string& id) {
  // No deleted_at filter, so tombstoned rows are returned; the primary key (tenant_id, id) allows
  // at most one match.
  auto rows = select("WHERE tenant_id = ? AND " + std::string(table_.id_column) + " = ?",
                     {scope.tenant_id(), id}, std::nullopt);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void TableRows::insert(const TenantScope& scope, const EntityRow& row) {
  std::vector<std::string_view> columns{"tenant_id", table_.id_column};
  for (auto column : write_columns(table_)) columns.push_back(column);
  for (auto meta : kMetaColumns) columns.push_back(meta);
  std::vector<ColumnValue> values{scope.tenant_id(), row.entity_id};
  for (auto& value : document_values(table_, row.document)) values.push_back(std::move(value));
  // Must follow `kMetaColumns` order, since `columns` appended those names in that order.
  values.insert(values.end(),
                {db::dump_json(row.field_clocks), row.created_by_user_id, row.created_by_operation_id,
                 row.updated_by_operation_id, optional_text(row.request_hash), optional_time(row.deleted_at),
                 optional_text(row.deleted_by_operation_id), row.created_at, row.updated_at});
  std::string placeholders;
  // One placeholder per column: with 3 field columns, an extra column and no derived ones, that is
  // 2 + 4 + 9 = 15.
  for (std::size_t i = 0; i < columns.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
  auto conn = db_.acquire();
  auto stmt = conn->prepare("INSERT INTO " + std::string(table_.table) + " (" + joined(columns) +
                            ") VALUES (" + placeholders + ")");
  bind_values(stmt, values);
  stmt.run();
}

// created_by_*, request_hash and created_at are not in the SET list, so an update never changes
// who or what created the row.
void TableRows::write(const TenantScope& scope, const EntityRow& row) {
  std::vector<std::string_view> columns = write_columns(table_);
  for (std::string_view meta :
       {"field_clocks", "updated_by_operation_id", "deleted_at", "deleted_by_operation_id", "updated_at"})
    columns.push_back(meta);
  std::vector<ColumnValue> values = document_values(table_, row.document);
  values.insert(values.end(), {db::dump_json(row.field_clocks), row.updated_by_operation_id,
                               optional_time(row.deleted_at), optional_text(row.deleted_by_operation_id),
                               row.updated_at, scope.tenant_id(), row.entity_id});
  auto conn = db_.acquire();
  auto stmt = conn->prepare("UPDATE " + std::string(table_.table) + " SET " + joined(columns, " = ?") +
                            " WHERE tenant_id = ? AND " + std::string(table_.id_column) + " = ?");
  bind_values(stmt, values);
  stmt.run();
}

// Keyset paging: pass the last id of the previous page to get the next one, compared and ordered
// by the database's text ordering.
std::vector<EntityRow> TableRows::live_after(const TenantScope& scope, const std::string& after_id,
                                             std::int64_t limit) {
  const std::string id(table_.id_column);
  return select("WHERE tenant_id = ? AND deleted_at IS NULL AND " + id + " > ? ORDER BY " + id,
                {scope.tenant_id(), after_id}, limit);
}

// COUNT(*) always yields one row, so a single step is enough before reading column 0.
std::int64_t TableRows::live_count(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT COUNT(*) FROM " + std::string(table_.table) +
                            " WHERE tenant_id = ? AND deleted_at IS NULL");
  stmt.bind(1, scope.tenant_id());
  stmt.step();
  return stmt.int64(0);
}

// Tombstoned rows are counted too, since deleted_at is not filtered.
std::set<std::string> TableRows::created_by(const TenantScope& scope, const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT " + std::string(table_.id_column) + " FROM " + std::string(table_.table) +
                            " WHERE tenant_id = ? AND created_by_user_id = ?");
  stmt.bind_all(scope.tenant_id(), user_id);
  std::set<std::string> out;
  while (stmt.step()) out.insert(stmt.text(0));
  return out;
}

// `column` and `order_by` are spliced in as SQL text; only the tenant and `value` are bound.
std::vector<EntityRow> TableRows::live_where(const TenantScope& scope, std::string_view column,
                                             const std::string& value, std::string_view order_by) {
  return select("WHERE tenant_id = ? AND " + std::string(column) + " = ? AND deleted_at IS NULL ORDER BY " +
                    std::string(order_by),
                {scope.tenant_id(), value}, std::nullopt);
}

}  // namespace n6::service::sync
