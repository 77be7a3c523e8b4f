/*
 * Carries out the online list, create, update and delete of a patient's tooth notes. Each change
 * first builds a Change, an OnlineChange on the patient entity that rejects a patient the caller
 * can't see. Update and delete then lock and load the note through live_note and hand it to the
 * sync row helpers with the area's entity store, so the patient is always taken before the note.
 * Listing checks visibility and reads without opening a change.
 */
#include "tooth_notes/tooth_note_writes.hpp"

#include "common/security.hpp"
#include "db/sql_text.hpp"
#include "patients/patient_record.hpp"
#include "patients/patient_writes.hpp"
#include "sync/online_rows.hpp"
#include "tooth_notes/tooth_notes_area.hpp"
#include "tooth_notes/tooth_notes_repository.hpp"

namespace n6::service::tooth_notes {

namespace {

// Built once, on first use, from entity_store() and then shared by every call here; C++
// initializes a function-local static in a thread-safe way.
const sync::EntityStore& store() {
  static const sync::EntityStore instance = entity_store();
  return instance;
}

// One online change of a patient's notes: the patient locked (before any of its notes, the
// order every writer of notes keeps), live and visible to the caller.
struct Change : sync::OnlineChange {
  Change(ServiceContext& service, const TenantScope& scope, const std::string& party_id)
      : OnlineChange(service, scope, patients::kPatientEntityType, party_id) {
    // Visibility is checked once the base OnlineChange is set up, so a missing or hidden patient
    // answers 404 before any note is touched.
    if (!patients::visible_patient(service, scope, party_id)) throw patients::patient_not_found();
  }
};

// The live note of that patient, locked.
ToothNoteRecord live_note(Change& change, const std::string& party_id, const std::string& note_id) {
  change.lock(kToothNoteEntityType, note_id);
  auto note = store().find(change.db(), change.scope(), note_id);
  // A missing row, a soft-deleted row and a row whose document names another partyId all give the
  // same 404, so another patient's note looks the same as no note.
  if (!note || note->deleted_at || note->document.value("partyId", "") != party_id)
    throw ApiError(404, "NOT_FOUND", "Tooth note not found");
  return *note;
}

}  // namespace

std::vector<ToothNoteRecord> list_notes(ServiceContext& service, const TenantScope& scope,
                                        const std::string& party_id) {
  if (!patients::visible_patient(service, scope, party_id)) throw patients::patient_not_found();
  return live_notes_of_patient(service.db(), scope, party_id);
}

ToothNoteRecord create_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const CreateRequest& request) {
  Change change(service, scope, party_id);
  // An id sent by the client is kept, so a repeated create can meet its earlier row; without one,
  // the change's operation id becomes the note id.
  const std::string id = request.id.value_or(change.operation_id);
  // The caller, the patient and the dumped fields are joined with newlines and hashed; create_row
  // gets this hash to tell a repeat of the same create from a different one that reuses the id.
  const std::string fingerprint =
      security::sha256_hex(scope.user_id() + "\n" + party_id + "\n" + db::dump_json(request.fields));
  Json document = request.fields;
  // partyId is set after the fields are copied, so the fields can't place the note under another
  // patient.
  document["partyId"] = party_id;
  return sync::create_row(change, store(), id, document, fingerprint, "tooth note").row;
}

ToothNoteRecord update_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const std::string& note_id, const Json& changes) {
  Change change(service, scope, party_id);
  return sync::update_row(change, store(), live_note(change, party_id, note_id), changes);
}

void delete_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                 const std::string& note_id) {
  Change change(service, scope, party_id);
  sync::delete_row(change, store(), live_note(change, party_id, note_id));
}

}  // namespace n6::service::tooth_notes
