#include "patients/patients_repository.hpp"

#include <algorithm>

#include "db/sql_text.hpp"
#include "patients/patient_count.hpp"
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

namespace {

constexpr std::string_view kListOrder = "search_key, party_id";  // patient_search.hpp

// The live patients that `where` ("FROM dental_patients WHERE …", binding `args`) finds.
template <typename... Args>
std::int64_t count_of(db::Connection& conn, const std::string& where, const Args&... args) {
  auto stmt = conn.prepare("SELECT COUNT(*) " + where);
  stmt.bind_all(args...);
  stmt.step();
  return stmt.int64(0);
}

// One page of what `where` finds, of `total` in all. The page's ids come from the index of live
// patients alone, then only their rows are read: skipping `offset` patients walks index entries
// and reads none of their rows (PostgreSQL reads every row a plain LIMIT … OFFSET skips).
template <typename... Args>
db::ListResult page_of(db::Connection& conn, std::int64_t total, const std::string& tenant_id,
                       const std::string& where, const db::Page& page, const Args&... args) {
  db::ListResult out;
  out.total = total;
  if (total == 0 || page.offset >= total) return out;
  // The rows are joined to the page (not looked up with IN) so that both stores read the page's
  // ids first and then each row by its key, rather than walking the clinic's index in order.
  auto stmt =
      conn.prepare("SELECT " + kColumns + " FROM (SELECT party_id AS page_id, search_key AS page_key " +
                   where + " ORDER BY " + std::string(kListOrder) +
                   " LIMIT ? OFFSET ?) AS page JOIN dental_patients ON dental_patients.tenant_id = ? AND "
                   "dental_patients.party_id = page.page_id ORDER BY page.page_key, page.page_id");
  stmt.bind_all(args..., page.limit, page.offset, tenant_id);
  while (stmt.step()) out.items.push_back(patient_summary(record_from(stmt)));
  return out;
}

}  // namespace

db::ListResult Repository::list(const TenantScope& scope, const std::string& q, const db::Page& page,
                                const std::optional<std::string>& only_creator) {
  std::string where = "FROM dental_patients WHERE tenant_id = ? AND deleted_at IS NULL";
  if (only_creator) where += " AND created_by_user_id = ?";
  if (!q.empty()) where += " AND " + search_condition(search_form(q));
  const std::string pattern = db::like_pattern(search_form(q));
  auto conn = db_.acquire();
  const std::string& tenant = scope.tenant_id();
  if (only_creator && !q.empty())
    return page_of(*conn, count_of(*conn, where, tenant, *only_creator, pattern), tenant, where, page, tenant,
                   *only_creator, pattern);
  if (only_creator)
    return page_of(*conn, count_of(*conn, where, tenant, *only_creator), tenant, where, page, tenant,
                   *only_creator);
  if (!q.empty())
    return page_of(*conn, count_of(*conn, where, tenant, pattern), tenant, where, page, tenant, pattern);
  // The whole clinic: its kept count instead of counting every patient again.
  return page_of(*conn, live_patient_count(*conn, tenant), tenant, where, page, tenant);
}

}  // namespace n6::service::patients
