#include "patients/patients_repository.hpp"

#include <algorithm>

#include "db/sql_text.hpp"
#include "patients/patient_text.hpp"

namespace n6::service::patients {

namespace {

constexpr const char* kColumns =
    "party_id, name, phone, age, gender, description, conditions, extra, field_clocks, created_by_user_id, "
    "created_by_operation_id, updated_by_operation_id, request_hash, deleted_at, deleted_by_operation_id, "
    "created_at, updated_at";

// The columns of a document: a known field whose value fits its column goes there; every other
// field (and a known one of another type) stays in `extra`, so nothing a client sent is lost.
struct Columns {
  std::optional<std::string> name, phone, gender, description, conditions;
  std::optional<std::int64_t> age;
  Json extra = Json::object();
  std::string search_key;
};

bool is_text_list(const Json& value) {
  return value.is_array() &&
         std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
}

Columns columns_of(const Json& document) {
  Columns c;
  for (const auto& [field, value] : document.items()) {
    auto text_column = [&](std::optional<std::string>& column) {
      if (value.is_string()) column = value.get<std::string>();
      return value.is_string() || value.is_null();
    };
    bool stored = false;
    if (field == "name" || field == "phone" || field == "gender" || field == "description") {
      auto& column = field == "name"     ? c.name
                     : field == "phone"  ? c.phone
                     : field == "gender" ? c.gender
                                         : c.description;
      stored = text_column(column);
    } else if (field == "age") {
      stored = value.is_null() || (value.is_number_integer() && !value.is_number_unsigned()) ||
               (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT64_MAX);
      if (stored && !value.is_null()) c.age = value.get<std::int64_t>();
    } else if (field == "conditions") {
      stored = value.is_null() || is_text_list(value);
      if (stored && !value.is_null()) c.conditions = db::dump_json(value);
    }
    if (!stored) c.extra[field] = value;
  }
  c.search_key = search_key(c.name.value_or(""), c.phone.value_or(""));
  return c;
}

PatientRecord record_from(const db::Statement& s) {
  PatientRecord p;
  p.party_id = s.text(0);
  p.field_clocks = db::parse_json_column(s.text(8), Json::object());
  // The document: the fields the clocks name, from their columns, then the extra fields.
  auto known = [&](const char* field, Json value) {
    if (p.field_clocks.contains(field)) p.document[field] = std::move(value);
  };
  auto text_or_null = [&](int column) { return s.is_null(column) ? Json(nullptr) : Json(s.text(column)); };
  known("name", text_or_null(1));
  known("phone", text_or_null(2));
  known("age", s.is_null(3) ? Json(nullptr) : Json(s.int64(3)));
  known("gender", text_or_null(4));
  known("description", text_or_null(5));
  known("conditions", s.is_null(6) ? Json(nullptr) : db::parse_json_column(s.text(6), Json::array()));
  const Json extra = db::parse_json_column(s.text(7), Json::object());
  for (const auto& [field, value] : extra.items()) p.document[field] = value;
  p.created_by_user_id = s.text(9);
  p.created_by_operation_id = s.text(10);
  p.updated_by_operation_id = s.text(11);
  p.request_hash = s.opt_text(12);
  p.deleted_at = s.opt_int64(13);
  p.deleted_by_operation_id = s.opt_text(14);
  p.created_at = s.int64(15);
  p.updated_at = s.int64(16);
  return p;
}

}  // namespace

std::optional<PatientRecord> Repository::find(const TenantScope& scope, const std::string& party_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kColumns +
                            " FROM dental_patients WHERE tenant_id = ? AND party_id = ?");
  stmt.bind_all(scope.tenant_id(), party_id);
  if (!stmt.step()) return std::nullopt;
  return record_from(stmt);
}

void Repository::insert(const TenantScope& scope, const PatientRecord& p) {
  const Columns c = columns_of(p.document);
  auto conn = db_.acquire();
  conn->prepare(
          "INSERT INTO dental_patients (tenant_id, party_id, name, phone, age, gender, description, "
          "conditions, "
          "extra, search_key, field_clocks, created_by_user_id, created_by_operation_id, "
          "updated_by_operation_id, request_hash, deleted_at, deleted_by_operation_id, created_at, "
          "updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(scope.tenant_id(), p.party_id, c.name, c.phone, c.age, c.gender, c.description, c.conditions,
                db::dump_json(c.extra), c.search_key, db::dump_json(p.field_clocks), p.created_by_user_id,
                p.created_by_operation_id, p.updated_by_operation_id, p.request_hash, p.deleted_at,
                p.deleted_by_operation_id, p.created_at, p.updated_at)
      .run();
}

void Repository::write(const TenantScope& scope, const PatientRecord& p) {
  const Columns c = columns_of(p.document);
  auto conn = db_.acquire();
  conn->prepare(
          "UPDATE dental_patients SET name = ?, phone = ?, age = ?, gender = ?, description = ?, conditions "
          "= ?, "
          "extra = ?, search_key = ?, field_clocks = ?, updated_by_operation_id = ?, deleted_at = ?, "
          "deleted_by_operation_id = ?, updated_at = ? WHERE tenant_id = ? AND party_id = ?")
      .bind_all(c.name, c.phone, c.age, c.gender, c.description, c.conditions, db::dump_json(c.extra),
                c.search_key, db::dump_json(p.field_clocks), p.updated_by_operation_id, p.deleted_at,
                p.deleted_by_operation_id, p.updated_at, scope.tenant_id(), p.party_id)
      .run();
}

db::ListResult Repository::list(const TenantScope& scope, const std::string& q, const db::Page& page,
                                const std::optional<std::string>& only_creator) {
  std::string where = "FROM dental_patients WHERE tenant_id = ? AND deleted_at IS NULL";
  if (only_creator) where += " AND created_by_user_id = ?";
  if (!q.empty()) where += " AND search_key LIKE ? ESCAPE '\\'";
  const std::string pattern = db::like_pattern(search_form(q));
  auto conn = db_.acquire();
  auto row = [](const db::Statement& s) { return patient_summary(record_from(s)); };
  const std::string order = "COALESCE(name, ''), party_id";
  if (only_creator && !q.empty())
    return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id(), *only_creator,
                          pattern);
  if (only_creator)
    return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id(), *only_creator);
  if (!q.empty()) return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id(), pattern);
  return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id());
}

std::vector<PatientRecord> Repository::live_after(const TenantScope& scope, const std::string& after_id,
                                                  std::int64_t limit) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare(std::string("SELECT ") + kColumns +
                    " FROM dental_patients WHERE tenant_id = ? AND deleted_at IS NULL AND party_id > ? "
                    "ORDER BY party_id LIMIT ?");
  stmt.bind_all(scope.tenant_id(), after_id, std::max<std::int64_t>(limit, 1));
  std::vector<PatientRecord> out;
  while (stmt.step()) out.push_back(record_from(stmt));
  return out;
}

std::int64_t Repository::live_count(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare("SELECT COUNT(*) FROM dental_patients WHERE tenant_id = ? AND deleted_at IS NULL");
  stmt.bind(1, scope.tenant_id());
  stmt.step();
  return stmt.int64(0);
}

std::set<std::string> Repository::created_by(const TenantScope& scope, const std::string& user_id) {
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare("SELECT party_id FROM dental_patients WHERE tenant_id = ? AND created_by_user_id = ?");
  stmt.bind_all(scope.tenant_id(), user_id);
  std::set<std::string> out;
  while (stmt.step()) out.insert(stmt.text(0));
  return out;
}

}  // namespace n6::service::patients
