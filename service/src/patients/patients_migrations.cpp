#include "patients/patients_area.hpp"

namespace n6::service::patients {

// Known fields have columns; other fields of a pushed document stay in `extra` (JSON). The
// field clocks name every field the patient's document holds. `search_key` is the lower-case
// name and phone with all digits in ASCII. `request_hash` is the fingerprint of the online
// create that made the patient (its retries answer the same patient).
std::vector<db::MigrationStep> migrations() {
  return {
      {1, R"sql(
CREATE TABLE dental_patients (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  party_id TEXT NOT NULL,
  name TEXT,
  phone TEXT,
  age BIGINT,
  gender TEXT,
  description TEXT,
  conditions TEXT,
  extra TEXT NOT NULL,
  search_key TEXT NOT NULL,
  field_clocks TEXT NOT NULL,
  created_by_user_id TEXT NOT NULL,
  created_by_operation_id TEXT NOT NULL,
  updated_by_operation_id TEXT NOT NULL,
  request_hash TEXT,
  deleted_at BIGINT,
  deleted_by_operation_id TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, party_id)
);
CREATE INDEX dental_patients_name ON dental_patients(tenant_id, name, party_id);
CREATE INDEX dental_patients_creator ON dental_patients(tenant_id, created_by_user_id);
)sql"},
  };
}

}  // namespace n6::service::patients
