#include "tooth_notes/tooth_notes_repository.hpp"

namespace n6::service::tooth_notes {

namespace {

// The manual offsets are the JSON text of a finite number (the statement interface binds
// integers and text only), null when unset.
constexpr sync::FieldColumn kFields[] = {
    {"partyId", "patient_party_id", sync::ColumnType::Text, true, ""},
    {"noteText", "note_text", sync::ColumnType::Text, true, ""},
    {"toothNumbers", "tooth_numbers", sync::ColumnType::List, true, "[]"},
    {"manualOffsetX", "manual_offset_x", sync::ColumnType::Number, true},
    {"manualOffsetY", "manual_offset_y", sync::ColumnType::Number, true},
};

}  // namespace

constexpr sync::SyncedTable kToothNotesTable{kToothNoteEntityType, "dental_tooth_notes", "id", kFields};

std::vector<ToothNoteRecord> live_notes_of_patient(db::Database& db, const TenantScope& scope,
                                                   const std::string& party_id) {
  return sync::TableRows(db, kToothNotesTable)
      .live_where(scope, "patient_party_id", party_id, "created_at DESC, id DESC");
}

}  // namespace n6::service::tooth_notes
