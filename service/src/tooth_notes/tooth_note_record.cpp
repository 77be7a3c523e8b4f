/*
 * Builds the JSON answers for a stored tooth note from its entity id, timestamps and document. A
 * field missing from the document gets a fallback: '' for text, an empty array for teeth and null
 * for offsets. An offset that is not a number also becomes null. replica_document is the same
 * answer with partyId copied into patientPartyId.
 */
#include "tooth_notes/tooth_note_record.hpp"

namespace n6::service::tooth_notes {

namespace {

Json field(const ToothNoteRecord& note, const char* name, Json fallback) {
  auto it = note.document.find(name);
  return it == note.document.end() ? fallback : *it;
}

Json number_or_null(const Json& value) {
  return value.is_number() ? value : Json(nullptr);
}

}  // namespace

Json note_json(const ToothNoteRecord& note) {
  return {{"id", note.entity_id},
          {"partyId", field(note, "partyId", "")},
          {"noteText", field(note, "noteText", "")},
          {"toothNumbers", field(note, "toothNumbers", Json::array())},
          {"manualOffsetX", number_or_null(field(note, "manualOffsetX", nullptr))},
          {"manualOffsetY", number_or_null(field(note, "manualOffsetY", nullptr))},
          {"createdAt", iso_time(note.created_at)},
          {"updatedAt", iso_time(note.updated_at)}};
}

Json replica_document(const ToothNoteRecord& note) {
  Json row = note_json(note);
  row["patientPartyId"] = row["partyId"];
  return row;
}

}  // namespace n6::service::tooth_notes
