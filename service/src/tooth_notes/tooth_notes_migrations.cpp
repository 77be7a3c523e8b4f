#include "sync/document_move.hpp"
#include "sync/synced_row.hpp"
#include "tooth_notes/tooth_notes_area.hpp"
#include "tooth_notes/tooth_notes_repository.hpp"

namespace n6::service::tooth_notes {

// `tooth_numbers` is a JSON list of FDI numbers; the manual offsets are the JSON text of a
// finite number, null when unset. The metadata columns are every synced table's
// (sync/synced_row.hpp). Step 2 moves the notes that databases made before this table still hold
// as generic documents.
std::vector<db::MigrationStep> migrations() {
  static const std::string table = sync::synced_table_sql("dental_tooth_notes", "id",
                                                          R"sql(  patient_party_id TEXT NOT NULL,
  note_text TEXT NOT NULL,
  tooth_numbers TEXT NOT NULL,
  manual_offset_x TEXT,
  manual_offset_y TEXT,
)sql") + "CREATE INDEX dental_tooth_notes_patient ON dental_tooth_notes(tenant_id, patient_party_id, "
         "created_at);\n";
  return {{1, table}, sync::move_documents_step(2, kToothNotesTable)};
}

}  // namespace n6::service::tooth_notes
