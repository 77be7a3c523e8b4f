// A stored tooth note: the patient it belongs to, its text, its teeth (FDI numbers), the card's
// manual offsets, one clock stamp per field, who made it and its tombstone; and the answers
// built from it (the note, the sync document, the replica row's document).
#pragma once

#include <optional>
#include <string>

#include "common/common.hpp"

namespace n6::service::tooth_notes {

inline constexpr const char* kToothNoteEntityType = "tooth_note";

struct ToothNoteRecord {
  std::string id;
  std::string party_id;  // the patient
  std::string note_text;
  Json tooth_numbers = Json::array();
  Json manual_offset_x;  // a finite number or null
  Json manual_offset_y;
  Json field_clocks = Json::object();  // one stamp per document field
  std::string created_by_user_id;
  std::string created_by_operation_id;
  std::string updated_by_operation_id;
  std::optional<std::string> request_hash;  // fingerprint of the online create that made it
  std::optional<TimeMs> deleted_at;
  std::optional<std::string> deleted_by_operation_id;
  TimeMs created_at = 0;
  TimeMs updated_at = 0;
};

// The note as the clinic service answers it: id, partyId, noteText, toothNumbers,
// manualOffsetX, manualOffsetY, createdAt, updatedAt.
Json note_json(const ToothNoteRecord& note);

// The fields the sync machinery merges field by field: partyId, noteText, toothNumbers,
// manualOffsetX, manualOffsetY.
Json note_document(const ToothNoteRecord& note);
// Writes the known fields of `document` into the note (others are not part of a note).
void apply_document(const Json& document, ToothNoteRecord& note);

// The replica's row: the note plus `patientPartyId`, which the replica's patient filter and the
// desktop's local readers look for.
Json replica_document(const ToothNoteRecord& note);

}  // namespace n6::service::tooth_notes
