// Storage of the doctors area. Doctors, services, payments and specialties are synced rows of
// their own tables (sync/synced_table.hpp); a doctor's shares of treatments (allocations) are
// plain rows written by the treatments' transaction. Every method takes the verified tenant
// scope.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/paging.hpp"
#include "doctors/doctor_record.hpp"
#include "http/tenant_scope.hpp"
#include "sync/synced_table.hpp"

namespace n6::service::doctors {

extern const sync::SyncedTable kDoctorsTable;
extern const sync::SyncedTable kServicesTable;
extern const sync::SyncedTable kPaymentsTable;
extern const sync::SyncedTable kSpecialtiesTable;

// One doctor's share of one treatment, with the treatment facts its summary and work history
// show.
struct Allocation {
  std::string id;
  std::string treatment_id;
  std::string doctor_party_id;
  std::string patient_party_id;
  std::optional<std::string> doctor_service_id;
  std::optional<std::string> doctor_service_name;
  std::int64_t commission_percent_hundredths = 0;
  std::string commission_source = "doctor_default";
  std::string commission_basis = "gross";
  std::int64_t commission_base_minor = 0;
  std::int64_t doctor_earned_minor = 0;
  std::optional<std::string> currency;  // the treatment's when null
  std::int64_t treatment_price_minor = 0;
  std::optional<std::string> treatment_currency;
  std::int64_t total_material_cost_minor = 0;
  std::optional<std::string> treatment_name_en;
  std::optional<std::string> treatment_name_ar;
  Json tooth_ids = Json::array();
  TimeMs created_at = 0;
};

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  std::optional<DoctorRecord> find(const TenantScope& scope, const std::string& party_id);
  // Live doctors whose search key holds `q` (all when empty) and, when given, of that status;
  // by name then id. Items are summaries.
  db::ListResult list(const TenantScope& scope, const std::string& q,
                      const std::optional<std::string>& status, const db::Page& page,
                      const SpecialtyNames& names);

  // The doctor's services (disabled ones too), oldest first.
  std::vector<sync::EntityRow> services_of(const TenantScope& scope, const std::string& party_id);
  // The doctor's payments (reversed ones too), newest first.
  std::vector<sync::EntityRow> payments_of(const TenantScope& scope, const std::string& party_id);
  // The payment that an online create with this idempotency key made.
  std::optional<sync::EntityRow> payment_by_key(const TenantScope& scope, const std::string& key);
  // The clinic's own specialties (live), by English name.
  std::vector<sync::EntityRow> custom_specialties(const TenantScope& scope);
  std::optional<sync::EntityRow> specialty_by_key(const TenantScope& scope, const std::string& key);

  // --- Allocations ----------------------------------------------------------------------------
  void add_allocation(const TenantScope& scope, const Allocation& allocation);
  // The doctor's live allocations, newest first.
  std::vector<Allocation> allocations_of(const TenantScope& scope, const std::string& party_id);
  bool has_allocations(const TenantScope& scope, const std::string& party_id);

 private:
  db::Database& db_;
};

}  // namespace n6::service::doctors
