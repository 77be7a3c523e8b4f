#include "doctors/doctor_store.hpp"
#include "doctors/doctors_area.hpp"
#include "doctors/doctors_repository.hpp"
#include "sync/document_move.hpp"
#include "sync/synced_row.hpp"

namespace n6::service::doctors {

// Doctors, services, payments and specialties are synced tables (known fields in columns, the
// document's other fields in `extra`, the metadata columns of sync/synced_row.hpp). Percents are
// the JSON text of a number; `schedule` is a JSON list; booleans are 0 or 1. Allocations are
// plain rows: each doctor's share of one treatment with the treatment facts its summary needs,
// the percent in hundredths. The last steps move what databases made before these tables still
// hold as generic documents, and the services a moved doctor's create listed become rows.
std::vector<db::MigrationStep> migrations() {
  static const std::string tables =
      sync::synced_table_sql("dental_doctors", "party_id", R"sql(  name TEXT,
  phone TEXT,
  secondary_phone TEXT,
  email TEXT,
  specialty_id TEXT,
  custom_specialty_name TEXT,
  sub_specialty TEXT,
  license_number TEXT,
  national_id TEXT,
  gender TEXT,
  date_of_birth TEXT,
  address TEXT,
  notes TEXT,
  status TEXT,
  default_commission_percent TEXT,
  schedule TEXT,
  extra TEXT NOT NULL,
  search_key TEXT NOT NULL,
)sql") +
      "CREATE INDEX dental_doctors_search ON dental_doctors(tenant_id, search_key, party_id);\n" +
      sync::synced_table_sql("dental_doctor_services", "id", R"sql(  party_id TEXT NOT NULL,
  name TEXT,
  code TEXT,
  price_minor BIGINT,
  currency TEXT,
  commission_percent TEXT,
  active BIGINT,
  notes TEXT,
  extra TEXT NOT NULL,
)sql") +
      "CREATE INDEX dental_doctor_services_doctor ON dental_doctor_services(tenant_id, party_id, "
      "created_at);\n" +
      sync::synced_table_sql("dental_doctor_payments", "id", R"sql(  party_id TEXT NOT NULL,
  amount_minor BIGINT,
  currency TEXT,
  paid_at TEXT,
  payment_method TEXT,
  note TEXT,
  reference TEXT,
  idempotency_key TEXT,
  status TEXT,
  reversed_at TEXT,
  reversal_reason TEXT,
  extra TEXT NOT NULL,
)sql") +
      "CREATE INDEX dental_doctor_payments_doctor ON dental_doctor_payments(tenant_id, party_id);\n"
      "CREATE INDEX dental_doctor_payments_key ON dental_doctor_payments(tenant_id, idempotency_key);\n" +
      sync::synced_table_sql("dental_catalog_specialties", "id", R"sql(  entry_key TEXT NOT NULL,
  name_en TEXT,
  name_ar TEXT,
  custom BIGINT,
  extra TEXT NOT NULL,
)sql") +
      "CREATE INDEX dental_catalog_specialties_key ON dental_catalog_specialties(tenant_id, entry_key);\n"
      R"sql(CREATE TABLE dental_doctor_allocations (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  id TEXT NOT NULL,
  treatment_id TEXT NOT NULL,
  doctor_party_id TEXT NOT NULL,
  patient_party_id TEXT NOT NULL,
  doctor_service_id TEXT,
  doctor_service_name TEXT,
  commission_percent_hundredths BIGINT NOT NULL,
  commission_source TEXT NOT NULL,
  commission_basis TEXT NOT NULL,
  commission_base_minor BIGINT NOT NULL,
  doctor_earned_minor BIGINT NOT NULL,
  currency TEXT,
  treatment_price_minor BIGINT NOT NULL,
  treatment_currency TEXT,
  total_material_cost_minor BIGINT NOT NULL,
  treatment_name_en TEXT,
  treatment_name_ar TEXT,
  tooth_ids TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  deleted_at BIGINT,
  PRIMARY KEY (tenant_id, id)
);
CREATE INDEX dental_doctor_allocations_doctor ON dental_doctor_allocations(tenant_id, doctor_party_id, created_at);
)sql";
  db::MigrationStep split_services{6, {}};
  split_services.run = split_moved_services;
  return {{1, tables},
          sync::move_documents_step(2, kDoctorsTable),
          sync::move_documents_step(3, kServicesTable),
          sync::move_documents_step(4, kPaymentsTable),
          sync::move_documents_step(5, kSpecialtiesTable),
          split_services};
}

}  // namespace n6::service::doctors
