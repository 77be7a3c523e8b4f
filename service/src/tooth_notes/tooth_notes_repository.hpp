// Storage of tooth notes (`dental_tooth_notes`): one row per note with its patient, text,
// teeth, card offsets, the field clocks and a tombstone. Every method takes the verified tenant
// scope.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "tooth_notes/tooth_note_record.hpp"

namespace n6::service::tooth_notes {

class Repository {
 public:
  explicit Repository(db::Database& db) : db_(db) {}

  // One note, deleted or not.
  std::optional<ToothNoteRecord> find(const TenantScope& scope, const std::string& id);
  void insert(const TenantScope& scope, const ToothNoteRecord& note);
  // Writes patient, text, teeth, offsets, clocks, tombstone, updated_by_operation_id and updated_at.
  void write(const TenantScope& scope, const ToothNoteRecord& note);

  // The patient's live notes, newest first.
  std::vector<ToothNoteRecord> live_of_patient(const TenantScope& scope, const std::string& party_id);
  // Live notes with an id above `after_id`, in id order.
  std::vector<ToothNoteRecord> live_after(const TenantScope& scope, const std::string& after_id,
                                          std::int64_t limit);
  std::int64_t live_count(const TenantScope& scope);

 private:
  db::Database& db_;
};

}  // namespace n6::service::tooth_notes
