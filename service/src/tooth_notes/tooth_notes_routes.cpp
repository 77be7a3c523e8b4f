// GET and POST /tenant/dental/patients/{partyId}/tooth-notes, PATCH and DELETE
// /tenant/dental/patients/{partyId}/tooth-notes/{noteId}. Reads need `party:read`, changes
// `party:manage`; the patient goes through the caller's patient scope.
#include "http/path_id.hpp"
#include "http/request_context.hpp"
#include "tooth_notes/tooth_note_request.hpp"
#include "tooth_notes/tooth_note_writes.hpp"
#include "tooth_notes/tooth_notes_area.hpp"

namespace n6::service::tooth_notes {

namespace {

constexpr const char* kRead = "party:read";
constexpr const char* kManage = "party:manage";
constexpr const char* kNotes = "/tenant/dental/patients/{partyId}/tooth-notes";
constexpr const char* kNote = "/tenant/dental/patients/{partyId}/tooth-notes/{noteId}";

// Each path id carries its own not-found text, so a bad patient id and a bad note id are answered
// differently.
std::string party_id(const RequestContext& ctx) {
  return http::path_uuid(ctx, "partyId", "Patient not found");
}

std::string note_id(const RequestContext& ctx) {
  return http::path_uuid(ctx, "noteId", "Tooth note not found");
}

Reply list(ServiceContext& service, RequestContext& ctx) {
  Json notes = Json::array();
  // The notes keep the order the repository returns them in; a patient with no notes answers
  // {"notes": []}.
  for (const auto& note : list_notes(service, ctx.scope(), party_id(ctx))) notes.push_back(note_json(note));
  return ok({{"notes", std::move(notes)}});
}

Reply create(ServiceContext& service, RequestContext& ctx) {
  // The patient id is read before the body, so a bad path is reported ahead of a bad body.
  const std::string patient = party_id(ctx);
  auto request = read_create_request(ctx.json_object());
  return created({{"note", note_json(create_note(service, ctx.scope(), patient, request))}});
}

Reply update(ServiceContext& service, RequestContext& ctx) {
  const std::string patient = party_id(ctx);
  const std::string note = note_id(ctx);
  auto changes = read_update_request(ctx.json_object());
  return ok({{"note", note_json(update_note(service, ctx.scope(), patient, note, changes))}});
}

Reply remove(ServiceContext& service, RequestContext& ctx) {
  const std::string patient = party_id(ctx);
  delete_note(service, ctx.scope(), patient, note_id(ctx));
  // Answers 204 with no body; deleting a note that is already deleted is a 404 from live_note.
  return no_content();
}

}  // namespace

// All four routes are tenant routes: GET needs kRead and the three changes need kManage, and with
// binds the shared context into each handler.
void register_routes(Router& router, ServiceContext& context) {
  router.add("GET", kNotes, Access::Tenant, kRead, with(context, list));
  router.add("POST", kNotes, Access::Tenant, kManage, with(context, create));
  router.add("PATCH", kNote, Access::Tenant, kManage, with(context, update));
  router.add("DELETE", kNote, Access::Tenant, kManage, with(context, remove));
}

}  // namespace n6::service::tooth_notes
