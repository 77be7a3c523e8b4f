// Storage of tooth notes (`dental_tooth_notes`): one synced row per note with its patient, text,
// teeth and card offsets. Every method takes the verified tenant scope.
#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "sync/synced_table.hpp"
#include "tooth_notes/tooth_note_record.hpp"

namespace n6::service::tooth_notes {

// The notes' columns: the document's fields are always all there (offsets null when unset).
extern const sync::SyncedTable kToothNotesTable;

// The patient's live notes, newest first.
std::vector<ToothNoteRecord> live_notes_of_patient(db::Database& db, const TenantScope& scope,
                                                   const std::string& party_id);

}  // namespace n6::service::tooth_notes
