// What every synced row carries besides its document: one clock stamp per field, who created
// it and with which operation, the last operation that changed it, the fingerprint of the
// online create that made it, its tombstone and its times. One struct for every synced table,
// and one list of its columns for every synced table's migration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/common.hpp"

namespace n6::service::sync {

struct SyncedRowMeta {
  Json field_clocks = Json::object();  // one stamp per document field
  std::string created_by_user_id;
  std::string created_by_operation_id;
  std::string updated_by_operation_id;
  std::optional<std::string> request_hash;  // fingerprint of the online create that made it
  std::optional<TimeMs> deleted_at;
  std::optional<std::string> deleted_by_operation_id;
  TimeMs created_at = 0;
  TimeMs updated_at = 0;
};

// The metadata columns, in the order of `SyncedRowMeta`, as they close a synced table's
// CREATE TABLE (each line ends with a comma: the primary key follows).
inline constexpr std::string_view kSyncedRowColumnsSql = R"sql(  field_clocks TEXT NOT NULL,
  created_by_user_id TEXT NOT NULL,
  created_by_operation_id TEXT NOT NULL,
  updated_by_operation_id TEXT NOT NULL,
  request_hash TEXT,
  deleted_at BIGINT,
  deleted_by_operation_id TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
)sql";

// CREATE TABLE `table` (tenant_id, `id_column`, the area's `own_columns` (lines that end with a
// comma), the metadata columns, PRIMARY KEY (tenant_id, `id_column`)).
std::string synced_table_sql(std::string_view table, std::string_view id_column,
                             std::string_view own_columns);

}  // namespace n6::service::sync
