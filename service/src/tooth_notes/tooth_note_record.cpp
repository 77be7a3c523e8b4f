#include "tooth_notes/tooth_note_record.hpp"

namespace n6::service::tooth_notes {

namespace {

Json number_or_null(const Json& value) {
  return value.is_number() ? value : Json(nullptr);
}

}  // namespace

Json note_json(const ToothNoteRecord& note) {
  return {{"id", note.id},
          {"partyId", note.party_id},
          {"noteText", note.note_text},
          {"toothNumbers", note.tooth_numbers},
          {"manualOffsetX", number_or_null(note.manual_offset_x)},
          {"manualOffsetY", number_or_null(note.manual_offset_y)},
          {"createdAt", iso_time(note.created_at)},
          {"updatedAt", iso_time(note.updated_at)}};
}

Json note_document(const ToothNoteRecord& note) {
  return {{"partyId", note.party_id},
          {"noteText", note.note_text},
          {"toothNumbers", note.tooth_numbers},
          {"manualOffsetX", number_or_null(note.manual_offset_x)},
          {"manualOffsetY", number_or_null(note.manual_offset_y)}};
}

void apply_document(const Json& document, ToothNoteRecord& note) {
  if (auto it = document.find("partyId"); it != document.end() && it->is_string())
    note.party_id = it->get<std::string>();
  if (auto it = document.find("noteText"); it != document.end() && it->is_string())
    note.note_text = it->get<std::string>();
  if (auto it = document.find("toothNumbers"); it != document.end() && it->is_array())
    note.tooth_numbers = *it;
  if (auto it = document.find("manualOffsetX"); it != document.end())
    note.manual_offset_x = number_or_null(*it);
  if (auto it = document.find("manualOffsetY"); it != document.end())
    note.manual_offset_y = number_or_null(*it);
}

Json replica_document(const ToothNoteRecord& note) {
  Json row = note_json(note);
  row["patientPartyId"] = note.party_id;
  return row;
}

}  // namespace n6::service::tooth_notes
