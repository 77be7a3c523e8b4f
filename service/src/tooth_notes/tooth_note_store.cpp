// The tooth notes' entity store: the pushed tooth-note kinds, bootstrap, pull and status read
// and write the notes' own table through it. A note belongs to its patient: pushes name the
// patient, and a deleted patient's notes go with it.
#include "patients/patient_record.hpp"
#include "tooth_notes/tooth_note_request.hpp"
#include "tooth_notes/tooth_notes_area.hpp"
#include "tooth_notes/tooth_notes_repository.hpp"

namespace n6::service::tooth_notes {

sync::EntityStore entity_store() {
  auto store = sync::table_store(kToothNotesTable);
  store.live_of_owner = [](db::Database& db, const TenantScope& scope, const std::string& party_id) {
    return live_notes_of_patient(db, scope, party_id);
  };
  store.patient_of = [](const sync::EntityRow& row) -> std::optional<std::string> {
    auto it = row.document.find("partyId");
    if (it == row.document.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  store.replica_document = [](db::Database&, const TenantScope&, const sync::EntityRow& row) {
    return replica_document(row);
  };
  store.read_pushed = [](const sync::OperationKind&, const Json& body) { return read_pushed_body(body); };
  store.owner = sync::Owner{patients::kPatientEntityType,
                            "partyId",
                            "partyId",
                            "patient_party_id",
                            "DENTAL_PATIENT_NOT_FOUND",
                            "The patient is not known to the service"};
  store.not_found_code = "DENTAL_TOOTH_NOTE_NOT_FOUND";
  store.not_found_reason = "The tooth note is not known to the service";
  store.removed_with = patients::kPatientEntityType;
  return store;
}

}  // namespace n6::service::tooth_notes
