#include "patients/patients_repository.hpp"

#include <algorithm>

#include "db/sql_text.hpp"
#include "patients/patient_search.hpp"

namespace n6::service::patients {

namespace {

// What a patient is found by: the search form of its name and of its phone.
std::string search_key_of(const Json& document) {
  auto text = [&](const char* field) {
    auto it = document.find(field);
    return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return search_key(text("name"), text("phone"));
}

// Known fields have columns; a field the clocks do not name is not part of the document.
constexpr sync::FieldColumn kFields[] = {
    {"name", "name", sync::ColumnType::Text},
    {"phone", "phone", sync::ColumnType::Text},
    {"age", "age", sync::ColumnType::Integer},
    {"gender", "gender", sync::ColumnType::Text},
    {"description", "description", sync::ColumnType::Text},
    {"conditions", "conditions", sync::ColumnType::TextList},
};

constexpr sync::DerivedColumn kDerived[] = {{"search_key", search_key_of}};

}  // namespace

constexpr sync::SyncedTable kPatientsTable{
    kPatientEntityType, "dental_patients", "party_id", kFields, "extra", kDerived};

namespace {

const std::string kColumns = sync::select_list(kPatientsTable);

PatientRecord record_from(const db::Statement& s) {
  return sync::row_from(kPatientsTable, s);
}

}  // namespace

std::optional<PatientRecord> Repository::find(const TenantScope& scope, const std::string& party_id) {
  return sync::TableRows(db_, kPatientsTable).find(scope, party_id);
}

db::ListResult Repository::list(const TenantScope& scope, const std::string& q, const db::Page& page,
                                const std::optional<std::string>& only_creator) {
  std::string where = "FROM dental_patients WHERE tenant_id = ? AND deleted_at IS NULL";
  if (only_creator) where += " AND created_by_user_id = ?";
  if (!q.empty()) where += " AND " + search_condition(search_form(q));
  const std::string pattern = db::like_pattern(search_form(q));
  auto conn = db_.acquire();
  auto row = [](const db::Statement& s) { return patient_summary(record_from(s)); };
  const std::string order = "search_key, party_id";  // patient_search.hpp
  if (only_creator && !q.empty())
    return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id(), *only_creator,
                          pattern);
  if (only_creator)
    return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id(), *only_creator);
  if (!q.empty()) return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id(), pattern);
  return db::fetch_page(*conn, kColumns, where, order, page, row, scope.tenant_id());
}

}  // namespace n6::service::patients
