#include "tooth_notes/tooth_note_writes.hpp"

#include "common/security.hpp"
#include "db/database.hpp"
#include "db/sql_text.hpp"
#include "patients/patient_record.hpp"
#include "patients/patient_writes.hpp"
#include "sync/dental_changes.hpp"
#include "sync/field_merge.hpp"
#include "sync/online_change.hpp"
#include "tooth_notes/tooth_notes_repository.hpp"

namespace n6::service::tooth_notes {

namespace {

ApiError note_not_found() {
  return ApiError(404, "NOT_FOUND", "Tooth note not found");
}

using patients::patient_not_found;
using sync::field_names;

// One online change: a transaction, its operation id and time, and the patient locked (before
// any of its notes, the order every writer of notes keeps), live and visible to the caller.
struct Change : sync::OnlineChange {
  Change(ServiceContext& service, const TenantScope& scope, const std::string& party_id)
      : OnlineChange(service, scope, patients::kPatientEntityType, party_id), notes(service.db()) {
    if (!patients::visible_patient(service, scope, party_id)) throw patient_not_found();
  }
  Repository notes;
};

// The live note of that patient, locked.
ToothNoteRecord live_note(const TenantScope& scope, Change& change, const std::string& party_id,
                          const std::string& note_id) {
  change.sync.lock_entity(scope, kToothNoteEntityType, note_id);
  auto note = change.notes.find(scope, note_id);
  if (!note || note->deleted_at || note->party_id != party_id) throw note_not_found();
  return *note;
}

void tombstone(ToothNoteRecord& note, const std::string& operation_id, TimeMs now) {
  note.deleted_at = now;
  note.deleted_by_operation_id = operation_id;
  note.updated_by_operation_id = operation_id;
  note.updated_at = now;
}

}  // namespace

std::vector<ToothNoteRecord> list_notes(ServiceContext& service, const TenantScope& scope,
                                        const std::string& party_id) {
  if (!patients::visible_patient(service, scope, party_id)) throw patient_not_found();
  return Repository(service.db()).live_of_patient(scope, party_id);
}

ToothNoteRecord create_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const CreateRequest& request) {
  Change change(service, scope, party_id);
  const std::string id = request.id.value_or(change.operation_id);
  const std::string fingerprint =
      security::sha256_hex(scope.user_id() + "\n" + party_id + "\n" + db::dump_json(request.fields));
  change.sync.lock_entity(scope, kToothNoteEntityType, id);
  if (auto existing = change.notes.find(scope, id)) {
    if (existing->request_hash != fingerprint)
      throw ApiError(409, "CONFLICT", "A different tooth note was already created with this id");
    if (existing->deleted_at)
      throw ApiError(409, "CONFLICT", "The tooth note created with this id was deleted");
    return *existing;
  }
  ToothNoteRecord note;
  note.id = id;
  Json document = request.fields;
  document["partyId"] = party_id;
  apply_document(document, note);
  note.field_clocks =
      sync::clocks_for(document, sync::online_stamp(Json::object(), change.operation_id, change.now));
  note.created_by_user_id = scope.user_id();
  note.created_by_operation_id = change.operation_id;
  note.updated_by_operation_id = change.operation_id;
  note.request_hash = fingerprint;
  note.created_at = change.now;
  note.updated_at = change.now;
  change.notes.insert(scope, note);
  change.sync.append_change(scope, kToothNoteEntityType, id, "upsert", field_names(document),
                            change.operation_id, change.now);
  change.tx.commit();
  sync::announce_dental_changes(service, scope);
  return note;
}

ToothNoteRecord update_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const std::string& note_id, const Json& changes) {
  Change change(service, scope, party_id);
  auto note = live_note(scope, change, party_id, note_id);
  Json document = note_document(note);
  const auto stamp = sync::online_stamp(note.field_clocks, change.operation_id, change.now);
  auto merged = sync::merge_fields(document, note.field_clocks, changes, stamp);
  apply_document(document, note);
  note.updated_by_operation_id = change.operation_id;
  note.updated_at = change.now;
  change.notes.write(scope, note);
  change.sync.append_change(scope, kToothNoteEntityType, note_id, "upsert", merged.written,
                            change.operation_id, change.now);
  change.tx.commit();
  sync::announce_dental_changes(service, scope);
  return note;
}

void delete_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                 const std::string& note_id) {
  Change change(service, scope, party_id);
  auto note = live_note(scope, change, party_id, note_id);
  tombstone(note, change.operation_id, change.now);
  change.notes.write(scope, note);
  change.sync.append_change(scope, kToothNoteEntityType, note_id, "delete", {}, change.operation_id,
                            change.now);
  change.tx.commit();
  sync::announce_dental_changes(service, scope);
}

void remove_patient_notes(sync::Repository& sync, const TenantScope& scope, const std::string& party_id,
                          const std::string& operation_id, TimeMs now) {
  Repository notes(sync.database());
  for (auto& note : notes.live_of_patient(scope, party_id)) {
    sync.lock_entity(scope, kToothNoteEntityType, note.id);
    tombstone(note, operation_id, now);
    notes.write(scope, note);
    sync.append_change(scope, kToothNoteEntityType, note.id, "delete", {}, operation_id, now);
  }
}

}  // namespace n6::service::tooth_notes
