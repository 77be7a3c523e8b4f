// Storage of patients (`dental_patients`): one synced row per patient with a column per known
// field, the document's other fields in `extra`, and the search key; and the list search. Every
// method takes the verified tenant scope.
#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"
#include "db/paging.hpp"
#include "http/tenant_scope.hpp"
#include "patients/patient_record.hpp"
#include "sync/synced_table.hpp"

namespace n6::service::patients {

// The patients' columns (`search_key`: the search form of name and phone).
extern const sync::SyncedTable kPatientsTable;

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  // One patient, deleted or not.
  std::optional<PatientRecord> find(const TenantScope& scope, const std::string& party_id);

  // Live patients whose search key holds `q` (all when empty), by name then id; only those
  // created by `only_creator` when given. Items are summaries.
  db::ListResult list(const TenantScope& scope, const std::string& q, const db::Page& page,
                      const std::optional<std::string>& only_creator);

 private:
  db::Database& db_;
};

}  // namespace n6::service::patients
