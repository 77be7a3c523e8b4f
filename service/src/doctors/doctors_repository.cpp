/*
 * Maps the doctors, services, payments and specialties documents onto their synced tables and
 * reads them back through sync::TableRows, and writes and reads doctor allocations as plain rows
 * with hand-written SQL. Each field table pairs a document field with its column and storage type,
 * and the four SyncedTable values bind those maps to table names and id columns for both this file
 * and the migrations. The doctors' table also fills a derived search_key column, which list
 * filters with LIKE and orders by. Services and payments are fetched through their owning doctor's
 * party_id column, and payments and specialties can also be fetched through their key columns.
 */
#include "doctors/doctors_repository.hpp"

#include "db/sql_text.hpp"
#include "patients/patient_search.hpp"

namespace n6::service::doctors {

namespace {

// What a doctor is found and ordered by: the search form of its name and phone (the patients'
// rule).
std::string doctor_search_key(const Json& document) {
  // A missing name or phone counts as an empty string, so a doctor without a phone still gets a
  // search key for the NOT NULL search_key column.
  return patients::search_key(text_field(document, "name").value_or(""),
                              text_field(document, "phone").value_or(""));
}

// Fields not named here stay in the `extra` column. defaultCommissionPercent is stored as Number
// (a number's JSON text), and schedule is stored as a List (JSON text).
constexpr sync::FieldColumn kDoctorFields[] = {
    {"name", "name", sync::ColumnType::Text},
    {"phone", "phone", sync::ColumnType::Text},
    {"secondaryPhone", "secondary_phone", sync::ColumnType::Text},
    {"email", "email", sync::ColumnType::Text},
    {"specialtyId", "specialty_id", sync::ColumnType::Text},
    {"customSpecialtyName", "custom_specialty_name", sync::ColumnType::Text},
    {"subSpecialty", "sub_specialty", sync::ColumnType::Text},
    {"licenseNumber", "license_number", sync::ColumnType::Text},
    {"nationalId", "national_id", sync::ColumnType::Text},
    {"gender", "gender", sync::ColumnType::Text},
    {"dateOfBirth", "date_of_birth", sync::ColumnType::Text},
    {"address", "address", sync::ColumnType::Text},
    {"notes", "notes", sync::ColumnType::Text},
    {"status", "status", sync::ColumnType::Text},
    {"defaultCommissionPercent", "default_commission_percent", sync::ColumnType::Number},
    {"schedule", "schedule", sync::ColumnType::List},
};
// search_key is computed from the whole document by doctor_search_key rather than copied from one
// field; list depends on it for both filtering and ordering.
constexpr sync::DerivedColumn kDoctorDerived[] = {{"search_key", doctor_search_key}};

// partyId holds the owning doctor's id and is the column that services_of filters on.
constexpr sync::FieldColumn kServiceFields[] = {
    {"partyId", "party_id", sync::ColumnType::Text, true, ""},
    {"name", "name", sync::ColumnType::Text},
    {"code", "code", sync::ColumnType::Text},
    {"priceMinor", "price_minor", sync::ColumnType::Integer},
    {"currency", "currency", sync::ColumnType::Text},
    {"commissionPercent", "commission_percent", sync::ColumnType::Number},
    {"active", "active", sync::ColumnType::Boolean},
    {"notes", "notes", sync::ColumnType::Text},
};

// idempotencyKey is the column that payment_by_key searches. Status, reversedAt and reversalReason
// carry a reversal on the same row rather than in a separate row.
constexpr sync::FieldColumn kPaymentFields[] = {
    {"partyId", "party_id", sync::ColumnType::Text, true, ""},
    {"amountMinor", "amount_minor", sync::ColumnType::Integer},
    {"currency", "currency", sync::ColumnType::Text},
    {"paidAt", "paid_at", sync::ColumnType::Text},
    {"paymentMethod", "payment_method", sync::ColumnType::Text},
    {"note", "note", sync::ColumnType::Text},
    {"reference", "reference", sync::ColumnType::Text},
    {"idempotencyKey", "idempotency_key", sync::ColumnType::Text},
    {"status", "status", sync::ColumnType::Text},
    {"reversedAt", "reversed_at", sync::ColumnType::Text},
    {"reversalReason", "reversal_reason", sync::ColumnType::Text},
};

// entryKey is the column that specialty_by_key searches.
constexpr sync::FieldColumn kSpecialtyFields[] = {
    {"entryKey", "entry_key", sync::ColumnType::Text, true, ""},
    {"nameEn", "name_en", sync::ColumnType::Text},
    {"nameAr", "name_ar", sync::ColumnType::Text},
    {"custom", "custom", sync::ColumnType::Boolean},
};

}  // namespace

// Doctors are keyed by party_id, and the other three tables are keyed by id. These values sit
// outside the anonymous namespace because the header declares them extern and the migrations use
// them.
constexpr sync::SyncedTable kDoctorsTable{kDoctorEntityType, "dental_doctors", "party_id",
                                          kDoctorFields,     "extra",          kDoctorDerived};
constexpr sync::SyncedTable kServicesTable{kServiceEntityType, "dental_doctor_services", "id", kServiceFields,
                                           "extra"};
constexpr sync::SyncedTable kPaymentsTable{kPaymentEntityType, "dental_doctor_payments", "id", kPaymentFields,
                                           "extra"};
constexpr sync::SyncedTable kSpecialtiesTable{kSpecialtyEntityType, "dental_catalog_specialties", "id",
                                              kSpecialtyFields, "extra"};

std::optional<DoctorRecord> Repository::find(const TenantScope& scope, const std::string& party_id) {
  return sync::TableRows(db_, kDoctorsTable).find(scope, party_id);
}

// The WHERE text grows in a fixed order (tenant, then status, then search), and the placeholders
// must be bound in that same order. That is why there are four fetch_page calls, one for each
// combination. For example, status "inactive" with an empty q binds only the tenant id and
// "inactive".
db::ListResult Repository::list(const TenantScope& scope, const std::string& q,
                                const std::optional<std::string>& status, const db::Page& page,
                                const SpecialtyNames& names) {
  std::string where = "FROM dental_doctors WHERE tenant_id = ? AND deleted_at IS NULL";
  if (status) where += " AND status = ?";
  if (!q.empty()) where += " AND search_key LIKE ? ESCAPE '\\'";
  // The pattern is computed even when q is empty, but it is bound only when the LIKE clause was
  // added.
  const std::string pattern = db::like_pattern(patients::search_form(q));
  const std::string columns = sync::select_list(kDoctorsTable);
  auto conn = db_.acquire();
  // Each row becomes a summary, and the caller's SpecialtyNames resolve its specialty.
  auto row = [&](const db::Statement& s) { return doctor_summary(sync::row_from(kDoctorsTable, s), names); };
  // party_id breaks ties between doctors with equal search keys, so the order is total and offsets
  // give consistent pages.
  const std::string order = "search_key, party_id";
  if (status && !q.empty())
    return db::fetch_page(*conn, columns, where, order, page, row, scope.tenant_id(), *status, pattern);
  if (status) return db::fetch_page(*conn, columns, where, order, page, row, scope.tenant_id(), *status);
  if (!q.empty()) return db::fetch_page(*conn, columns, where, order, page, row, scope.tenant_id(), pattern);
  return db::fetch_page(*conn, columns, where, order, page, row, scope.tenant_id());
}

// The active column is not filtered, so disabled services are included; id breaks ties between
// equal created_at values.
std::vector<sync::EntityRow> Repository::services_of(const TenantScope& scope, const std::string& party_id) {
  return sync::TableRows(db_, kServicesTable).live_where(scope, "party_id", party_id, "created_at, id");
}

std::vector<sync::EntityRow> Repository::payments_of(const TenantScope& scope, const std::string& party_id) {
  // paid_at is a TEXT column, so "newest" means the greatest string. created_at and id settle
  // ties.
  return sync::TableRows(db_, kPaymentsTable)
      .live_where(scope, "party_id", party_id, "paid_at DESC, created_at DESC, id DESC");
}

std::optional<sync::EntityRow> Repository::payment_by_key(const TenantScope& scope, const std::string& key) {
  // If several live rows share the key, the one with the smallest id is returned; if none match,
  // the result is nullopt.
  auto rows = sync::TableRows(db_, kPaymentsTable).live_where(scope, "idempotency_key", key, "id");
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::vector<sync::EntityRow> Repository::custom_specialties(const TenantScope& scope) {
  auto conn = db_.acquire();
  std::vector<sync::EntityRow> out;
  // This builds its own query instead of using TableRows. It applies no filter on the custom
  // column, so every live specialty row of the tenant is returned.
  auto stmt = conn->prepare("SELECT " + sync::select_list(kSpecialtiesTable) +
                            " FROM dental_catalog_specialties WHERE tenant_id = ? AND deleted_at IS NULL "
                            "ORDER BY name_en, id");
  stmt.bind(1, scope.tenant_id());
  while (stmt.step()) out.push_back(sync::row_from(kSpecialtiesTable, stmt));
  return out;
}

std::optional<sync::EntityRow> Repository::specialty_by_key(const TenantScope& scope,
                                                            const std::string& key) {
  // Like payment_by_key, the row with the smallest id wins when several live rows share the entry
  // key.
  auto rows = sync::TableRows(db_, kSpecialtiesTable).live_where(scope, "entry_key", key, "id");
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

namespace {

// The order of this list serves two purposes. It sets the read indexes 0–18 in allocation_from,
// and it sets the INSERT placeholders 2–20 after tenant_id. Reordering it means changing both
// functions.
constexpr const char* kAllocationColumns =
    "id, treatment_id, doctor_party_id, patient_party_id, doctor_service_id, doctor_service_name, "
    "commission_percent_hundredths, commission_source, commission_basis, commission_base_minor, "
    "doctor_earned_minor, currency, treatment_price_minor, treatment_currency, total_material_cost_minor, "
    "treatment_name_en, treatment_name_ar, tooth_ids, created_at";

// The nullable columns are read with opt_text. tooth_ids is parsed from JSON text, and an empty
// array is the fallback.
Allocation allocation_from(const db::Statement& s) {
  Allocation a;
  a.id = s.text(0);
  a.treatment_id = s.text(1);
  a.doctor_party_id = s.text(2);
  a.patient_party_id = s.text(3);
  a.doctor_service_id = s.opt_text(4);
  a.doctor_service_name = s.opt_text(5);
  a.commission_percent_hundredths = s.int64(6);
  a.commission_source = s.text(7);
  a.commission_basis = s.text(8);
  a.commission_base_minor = s.int64(9);
  a.doctor_earned_minor = s.int64(10);
  a.currency = s.opt_text(11);
  a.treatment_price_minor = s.int64(12);
  a.treatment_currency = s.opt_text(13);
  a.total_material_cost_minor = s.int64(14);
  a.treatment_name_en = s.opt_text(15);
  a.treatment_name_ar = s.opt_text(16);
  a.tooth_ids = db::parse_json_column(s.text(17), Json::array());
  a.created_at = s.int64(18);
  return a;
}

// An absent value is bound as SQL NULL rather than as an empty string. The statement is returned
// so calls can be chained.
db::Statement& bind_optional(db::Statement& stmt, int index, const std::optional<std::string>& value) {
  if (value)
    stmt.bind(index, *value);
  else
    stmt.bind(index, db::Null{});
  return stmt;
}

}  // namespace

void Repository::add_allocation(const TenantScope& scope, const Allocation& a) {
  auto conn = db_.acquire();
  // There are 20 placeholders: tenant_id plus the 19 listed columns. deleted_at is not listed, so
  // a new allocation is stored with it NULL, which means live.
  auto stmt =
      conn->prepare(std::string("INSERT INTO dental_doctor_allocations (tenant_id, ") + kAllocationColumns +
                    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // bind_all fills placeholders 1–5, and the remaining ones are bound by index, from 6 to 20.
  stmt.bind_all(scope.tenant_id(), a.id, a.treatment_id, a.doctor_party_id, a.patient_party_id);
  bind_optional(stmt, 6, a.doctor_service_id);
  bind_optional(stmt, 7, a.doctor_service_name);
  stmt.bind(8, a.commission_percent_hundredths);
  stmt.bind(9, a.commission_source);
  stmt.bind(10, a.commission_basis);
  stmt.bind(11, a.commission_base_minor);
  stmt.bind(12, a.doctor_earned_minor);
  bind_optional(stmt, 13, a.currency);
  stmt.bind(14, a.treatment_price_minor);
  bind_optional(stmt, 15, a.treatment_currency);
  stmt.bind(16, a.total_material_cost_minor);
  bind_optional(stmt, 17, a.treatment_name_en);
  bind_optional(stmt, 18, a.treatment_name_ar);
  // tooth_ids is stored as JSON text, matching the parse in allocation_from.
  stmt.bind(19, db::dump_json(a.tooth_ids));
  stmt.bind(20, a.created_at);
  stmt.run();
}

std::vector<Allocation> Repository::allocations_of(const TenantScope& scope, const std::string& party_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kAllocationColumns +
                            " FROM dental_doctor_allocations WHERE tenant_id = ? AND doctor_party_id = ? "
                            "AND deleted_at IS NULL ORDER BY created_at DESC, id DESC");
  stmt.bind_all(scope.tenant_id(), party_id);
  std::vector<Allocation> out;
  while (stmt.step()) out.push_back(allocation_from(stmt));
  return out;
}

bool Repository::has_allocations(const TenantScope& scope, const std::string& party_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT 1 FROM dental_doctor_allocations WHERE tenant_id = ? AND doctor_party_id = ? AND deleted_at IS "
      "NULL LIMIT 1");
  stmt.bind_all(scope.tenant_id(), party_id);
  return stmt.step();
}

}  // namespace n6::service::doctors
