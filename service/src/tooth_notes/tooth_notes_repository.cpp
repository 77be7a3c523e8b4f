#include "tooth_notes/tooth_notes_repository.hpp"

#include <algorithm>

#include "db/sql_text.hpp"

namespace n6::service::tooth_notes {

namespace {

constexpr const char* kColumns =
    "id, patient_party_id, note_text, tooth_numbers, manual_offset_x, manual_offset_y, field_clocks, "
    "created_by_user_id, created_by_operation_id, updated_by_operation_id, request_hash, deleted_at, "
    "deleted_by_operation_id, created_at, updated_at";

// An offset column: the JSON text of a finite number, or null.
std::optional<std::string> offset_text(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return db::dump_json(value);
}

Json offset_value(const db::Statement& s, int column) {
  if (s.is_null(column)) return nullptr;
  Json value = db::parse_json_column(s.text(column), Json(nullptr));
  return value.is_number() ? value : Json(nullptr);
}

ToothNoteRecord record_from(const db::Statement& s) {
  ToothNoteRecord n;
  n.id = s.text(0);
  n.party_id = s.text(1);
  n.note_text = s.text(2);
  n.tooth_numbers = db::parse_json_column(s.text(3), Json::array());
  n.manual_offset_x = offset_value(s, 4);
  n.manual_offset_y = offset_value(s, 5);
  n.field_clocks = db::parse_json_column(s.text(6), Json::object());
  n.created_by_user_id = s.text(7);
  n.created_by_operation_id = s.text(8);
  n.updated_by_operation_id = s.text(9);
  n.request_hash = s.opt_text(10);
  n.deleted_at = s.opt_int64(11);
  n.deleted_by_operation_id = s.opt_text(12);
  n.created_at = s.int64(13);
  n.updated_at = s.int64(14);
  return n;
}

}  // namespace

std::optional<ToothNoteRecord> Repository::find(const TenantScope& scope, const std::string& id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kColumns +
                            " FROM dental_tooth_notes WHERE tenant_id = ? AND id = ?");
  stmt.bind_all(scope.tenant_id(), id);
  if (!stmt.step()) return std::nullopt;
  return record_from(stmt);
}

void Repository::insert(const TenantScope& scope, const ToothNoteRecord& n) {
  auto conn = db_.acquire();
  conn->prepare(
          "INSERT INTO dental_tooth_notes (tenant_id, id, patient_party_id, note_text, tooth_numbers, "
          "manual_offset_x, manual_offset_y, field_clocks, created_by_user_id, created_by_operation_id, "
          "updated_by_operation_id, request_hash, deleted_at, deleted_by_operation_id, created_at, "
          "updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(scope.tenant_id(), n.id, n.party_id, n.note_text, db::dump_json(n.tooth_numbers),
                offset_text(n.manual_offset_x), offset_text(n.manual_offset_y), db::dump_json(n.field_clocks),
                n.created_by_user_id, n.created_by_operation_id, n.updated_by_operation_id, n.request_hash,
                n.deleted_at, n.deleted_by_operation_id, n.created_at, n.updated_at)
      .run();
}

void Repository::write(const TenantScope& scope, const ToothNoteRecord& n) {
  auto conn = db_.acquire();
  conn->prepare(
          "UPDATE dental_tooth_notes SET patient_party_id = ?, note_text = ?, tooth_numbers = ?, "
          "manual_offset_x = ?, manual_offset_y = ?, field_clocks = ?, updated_by_operation_id = ?, "
          "deleted_at = ?, deleted_by_operation_id = ?, updated_at = ? WHERE tenant_id = ? AND id = ?")
      .bind_all(n.party_id, n.note_text, db::dump_json(n.tooth_numbers), offset_text(n.manual_offset_x),
                offset_text(n.manual_offset_y), db::dump_json(n.field_clocks), n.updated_by_operation_id,
                n.deleted_at, n.deleted_by_operation_id, n.updated_at, scope.tenant_id(), n.id)
      .run();
}

std::vector<ToothNoteRecord> Repository::live_of_patient(const TenantScope& scope,
                                                         const std::string& party_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kColumns +
                            " FROM dental_tooth_notes WHERE tenant_id = ? AND patient_party_id = ? AND "
                            "deleted_at IS NULL ORDER BY created_at DESC, id DESC");
  stmt.bind_all(scope.tenant_id(), party_id);
  std::vector<ToothNoteRecord> out;
  while (stmt.step()) out.push_back(record_from(stmt));
  return out;
}

std::vector<ToothNoteRecord> Repository::live_after(const TenantScope& scope, const std::string& after_id,
                                                    std::int64_t limit) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kColumns +
                            " FROM dental_tooth_notes WHERE tenant_id = ? AND deleted_at IS NULL AND id > ? "
                            "ORDER BY id LIMIT ?");
  stmt.bind_all(scope.tenant_id(), after_id, std::max<std::int64_t>(limit, 1));
  std::vector<ToothNoteRecord> out;
  while (stmt.step()) out.push_back(record_from(stmt));
  return out;
}

std::int64_t Repository::live_count(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare("SELECT COUNT(*) FROM dental_tooth_notes WHERE tenant_id = ? AND deleted_at IS NULL");
  stmt.bind(1, scope.tenant_id());
  stmt.step();
  return stmt.int64(0);
}

}  // namespace n6::service::tooth_notes
