// Storage of patients (`dental_patients`): one row per patient with a column per known field,
// the document's other fields, the field clocks and a tombstone; and the list search. Every
// method takes the verified tenant scope.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/paging.hpp"
#include "http/tenant_scope.hpp"
#include "patients/patient_record.hpp"

namespace n6::service::patients {

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  // One patient, deleted or not.
  std::optional<PatientRecord> find(const TenantScope& scope, const std::string& party_id);
  void insert(const TenantScope& scope, const PatientRecord& patient);
  // Writes document, clocks, tombstone, updated_by_operation_id and updated_at.
  void write(const TenantScope& scope, const PatientRecord& patient);

  // Live patients whose search key holds `q` (all when empty), by name then id; only those
  // created by `only_creator` when given. Items are summaries.
  db::ListResult list(const TenantScope& scope, const std::string& q, const db::Page& page,
                      const std::optional<std::string>& only_creator);

  // Live patients with an id above `after_id`, in id order.
  std::vector<PatientRecord> live_after(const TenantScope& scope, const std::string& after_id,
                                        std::int64_t limit);
  std::int64_t live_count(const TenantScope& scope);
  // The patients (deleted ones too) the scope user created.
  std::set<std::string> created_by(const TenantScope& scope, const std::string& user_id);

 private:
  db::Database& db_;
};

}  // namespace n6::service::patients
