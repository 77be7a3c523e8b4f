// The tooth-note calls over real HTTP: create, list, change and delete, idempotent creates, the
// validation rules, notes that belong to another patient, permissions and the patient scope, the
// dental sync kinds of tooth notes writing the same table, the change log and replica rows, and
// the removal of a deleted patient's notes; and the patient timeline and visits list queries.
#include <gtest/gtest.h>

#include "sync/synced_area_suite.hpp"

namespace n6::test {
namespace {

// Drives the dental tooth-note endpoints over HTTP through a Clinic helper. Clinic binds a
// service, a session and a tenant, so every call carries that member's headers under the kApi
// prefix. Each TEST builds a fresh TestService, signs in, adds patients and then checks bodies,
// listings, status codes and error codes. The sync tests also push ops through a SyncClient and
// read tooth_note events straight from the change-log repository. note_upsert builds the one sync
// kind used for both pushed creates and pushed edits; its optional HLC timestamp decides which
// edit wins each field. ToothNotesArea adapts the same calls to the shared synced-area typed suite
// and is instantiated under it at the end.
constexpr const char* kApi = "/api/v1/tenant/dental";

// A member of the demo clinic calling the dental endpoints.
struct Clinic {
  // Held by reference, so a Clinic must not outlive the TestService it was built from.
  TestService& svc;
  Session session;
  std::string tenant;

  // Sends the body text unchanged, so tests can post hand-written or malformed JSON that a Json
  // value could not produce.
  Response raw(const std::string& method, const std::string& path, const std::string& body) {
    return svc.call(method, kApi + path, session.headers(tenant), body);
  }
  // The default null body becomes an empty string, so GET and DELETE carry no payload; any other
  // value is serialised with dump.
  Response call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    return raw(method, path, body.is_null() ? "" : body.dump());
  }
  std::string add_patient(const std::string& name) {
    // Uses EXPECT rather than ASSERT, so a failed create is recorded and the test goes on. The age
    // is fixed at 30, and only the name differs between patients.
    auto r = call("POST", "/patients", {{"name", name}, {"age", 30}});
    EXPECT_EQ(r.status, 201) << r.body;
    // The id comes from patient.partyId, and every notes path below is built from it.
    return r.json()["patient"]["partyId"].get<std::string>();
  }
  Json add_note(const std::string& patient, const Json& body) {
    auto r = call("POST", notes(patient), body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["note"];
  }
  Json list(const std::string& patient) {
    auto r = call("GET", notes(patient));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["notes"];
  }
  // Both path builders are relative to the dental prefix, which raw prepends.
  static std::string notes(const std::string& patient) { return "/patients/" + patient + "/tooth-notes"; }
  static std::string note(const std::string& patient, const std::string& id) {
    return notes(patient) + "/" + id;
  }
};

// Teeth are passed as given, so duplicates and out-of-range numbers reach the server and are
// judged there.
Json note_body(std::vector<int> teeth, const std::string& text) {
  return {{"toothNumbers", teeth}, {"noteText", text}};
}

// When hlc_ms is given, the op carries that timestamp. The conflict test uses it to make a device
// edit older than an online one.
Op note_upsert(const std::string& patient, Json body, std::optional<std::int64_t> hlc_ms = std::nullopt) {
  Op op{"dental.tooth_note.upsert", {{"partyId", patient}, {"body", std::move(body)}}};
  op.hlc_ms = hlc_ms;
  return op;
}

// Reads every change after cursor 0, up to 1000, in the desk's scope straight from the database.
// It keeps only tooth_note events, in the repository's order. The event counts asserted later rely
// on each test having its own service.
std::vector<service::sync::ChangeEvent> tooth_note_events(TestService& svc, const SyncClient& desk) {
  std::vector<service::sync::ChangeEvent> out;
  for (auto& e : service::sync::Repository(svc.app().database()).changes_after(desk.scope(), 0, 1000))
    if (e.entity_type == "tooth_note") out.push_back(std::move(e));
  return out;
}

TEST(ToothNotes, CreateListChangeAndDelete) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  const std::string patient = owner.add_patient("Nour");
  EXPECT_EQ(owner.list(patient), Json::array());

  // Tooth 11 is sent twice, and the response lists {11, 21}, so a repeated tooth is stored once.
  auto first = owner.add_note(patient, note_body({11, 21, 11}, "Crack on the incisal edge"));
  EXPECT_TRUE(service::security::is_uuid(first["id"].get<std::string>()));
  EXPECT_EQ(first["partyId"], patient);
  EXPECT_EQ(first["toothNumbers"], (Json{11, 21}));
  EXPECT_EQ(first["noteText"], "Crack on the incisal edge");
  EXPECT_EQ(first["manualOffsetX"], nullptr);
  EXPECT_EQ(first["manualOffsetY"], nullptr);
  EXPECT_EQ(first["createdAt"], first["updatedAt"]);
  // Exactly eight keys: id, partyId, toothNumbers, noteText, the two offsets and the two
  // timestamps. Any new response field makes this fail.
  EXPECT_EQ(first.size(), 8u);
  // Moving the clock 1000 ms on gives the second note a later createdAt, which the newest-first
  // order below needs. It also makes the later edits' updatedAt differ from the first note's.
  svc.app().advance_clock(1000);
  auto second = owner.add_note(patient, note_body({48}, "Impacted"));
  const Json listed = owner.list(patient);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], second);  // newest first
  EXPECT_EQ(listed[1], first);

  const std::string path = Clinic::note(patient, first["id"]);
  // Offsets take fractional and negative numbers. A PATCH naming only offsets leaves noteText as
  // it was.
  auto moved = owner.call("PATCH", path, {{"manualOffsetX", 12.5}, {"manualOffsetY", -40}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json()["note"]["manualOffsetX"], 12.5);
  EXPECT_EQ(moved.json()["note"]["manualOffsetY"], -40);
  EXPECT_EQ(moved.json()["note"]["noteText"], first["noteText"]);
  // An explicit null clears manualOffsetY, and manualOffsetX, not named here, keeps 12.5. The id
  // in the body is ignored rather than refused, so the note keeps its own id.
  auto edited = owner.call("PATCH", path, {{"noteText", "Filled"}, {"manualOffsetY", nullptr}, {"id", "x"}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  const Json note = edited.json()["note"];
  EXPECT_EQ(note["noteText"], "Filled");
  EXPECT_EQ(note["manualOffsetX"], 12.5);
  EXPECT_EQ(note["manualOffsetY"], nullptr);
  EXPECT_EQ(note["id"], first["id"]);
  EXPECT_EQ(note["createdAt"], first["createdAt"]);
  EXPECT_NE(note["updatedAt"], first["updatedAt"]);
  // The listing returns the edited version, still after the newer note.
  EXPECT_EQ(owner.list(patient)[1], note);

  auto removed = owner.call("DELETE", path);
  EXPECT_EQ(removed.status, 204) << removed.body;
  EXPECT_EQ(owner.list(patient), Json::array({second}));
  // After the delete, both DELETE and PATCH on the same id answer 404.
  EXPECT_EQ(owner.call("DELETE", path).status, 404);
  EXPECT_EQ(owner.call("PATCH", path, {{"noteText", "late"}}).status, 404);
}

TEST(ToothNotes, BodiesFollowTheCreateAndUpdateRules) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  const std::string patient = owner.add_patient("Rules");
  const std::string teeth =
      "Tooth numbers must be FDI permanent teeth (11-18, 21-28, 31-38, 41-48), at least one";
  struct Case {
    const char* what;
    std::string body;
    const char* field;
    std::string message;
  };
  // Each create case must fail on exactly the named field, reported as the first fieldErrors
  // entry. "tooth as text" shows that "11" is not coerced to a number. "id" shows a client may
  // choose the id of a new note, but only as a UUID.
  const std::vector<Case> creates = {
      {"no teeth", note_body({}, "x").dump(), "toothNumbers", teeth},
      {"teeth missing", Json{{"noteText", "x"}}.dump(), "toothNumbers", teeth},
      {"tooth 19", note_body({11, 19}, "x").dump(), "toothNumbers", teeth},
      {"tooth 51", note_body({51}, "x").dump(), "toothNumbers", teeth},
      {"tooth 10", note_body({10}, "x").dump(), "toothNumbers", teeth},
      {"tooth as text", R"({"toothNumbers": ["11"], "noteText": "x"})", "toothNumbers", teeth},
      {"empty text", note_body({11}, "").dump(), "noteText", "Note text is required"},
      {"text missing", Json{{"toothNumbers", {11}}}.dump(), "noteText", "Note text is required"},
      {"text of 2001", note_body({11}, std::string(2001, 'n')).dump(), "noteText",
       "Note text must be at most 2000 characters"},
      {"id", R"({"id": "nope", "toothNumbers": [11], "noteText": "x"})", "id", "id must be a UUID"},
  };
  for (const auto& c : creates) {
    auto r = owner.raw("POST", Clinic::notes(patient), c.body);
    ASSERT_EQ(r.status, 400) << c.what << ": " << r.body;
    auto body = r.json();
    EXPECT_EQ(body["code"], "VALIDATION_ERROR") << c.what;
    EXPECT_EQ(body["fieldErrors"][0]["field"], c.field) << c.what;
    EXPECT_EQ(body["fieldErrors"][0]["message"], c.message) << c.what;
  }
  // None of the refused bodies left a note behind.
  EXPECT_EQ(owner.list(patient), Json::array());
  // The limits themselves are fine: 2,000 characters (not bytes), every quadrant's ends.
  std::string arabic;
  // Each letter is two bytes in UTF-8, so this text is 4000 bytes yet passes the 2000-character
  // limit.
  for (int i = 0; i < 2000; ++i) arabic += "س";
  auto at_limit = owner.add_note(patient, note_body({18, 21, 38, 41}, arabic));
  EXPECT_EQ(at_limit["noteText"], arabic);

  const std::string path = Clinic::note(patient, at_limit["id"]);
  // toothNumbers cannot be changed by PATCH, so a body with only that key counts as empty. The
  // top-level message is checked every time; the field is checked only where one exists, since the
  // empty and malformed bodies name none.
  const std::vector<Case> updates = {
      {"no field", "{}", nullptr, "At least one field is required"},
      {"only unknown fields", R"({"toothNumbers": [12]})", nullptr, "At least one field is required"},
      {"empty text", R"({"noteText": ""})", "noteText", "Note text is required"},
      {"text of 2001", Json{{"noteText", std::string(2001, 'n')}}.dump(), "noteText",
       "Note text must be at most 2000 characters"},
      {"offset as text", R"({"manualOffsetX": "12"})", "manualOffsetX",
       "manualOffsetX must be a finite number or null"},
      // JSON has no infinities: an overflowing number is no valid body at all.
      {"infinite offset", R"({"manualOffsetY": 1e999})", nullptr, "Malformed JSON body"},
  };
  for (const auto& c : updates) {
    auto r = owner.raw("PATCH", path, c.body);
    ASSERT_EQ(r.status, 400) << c.what << ": " << r.body;
    auto body = r.json();
    EXPECT_EQ(body["code"], "VALIDATION_ERROR") << c.what;
    EXPECT_EQ(body["message"], c.message) << c.what;
    if (c.field) {
      EXPECT_EQ(body["fieldErrors"][0]["field"], c.field) << c.what;
    }
  }
  // After every refused update, the note is still exactly as created.
  EXPECT_EQ(owner.list(patient), Json::array({at_limit}));
}

TEST(ToothNotes, ANoteIsFoundOnlyUnderItsOwnLivePatient) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  const std::string patient = owner.add_patient("Mine");
  const std::string other = owner.add_patient("Other");
  const std::string leaving = owner.add_patient("Leaving");
  const std::string note = owner.add_note(patient, note_body({11}, "x"))["id"];
  // Deleting "leaving" first lets its routes be checked as those of a patient that no longer
  // lives.
  ASSERT_EQ(owner.call("DELETE", "/patients/" + leaving).status, 204);

  struct Case {
    std::string method, path;
    Json body;
  };
  const Json edit = {{"noteText", "y"}};
  // Every case must give the same 404 NOT_FOUND: a note under the wrong patient, an unknown or
  // malformed note id, an unknown, malformed or deleted patient, and the timeline of a deleted or
  // unknown patient. Malformed ids are answered as missing, not as validation errors.
  const std::vector<Case> missing = {
      {"PATCH", Clinic::note(other, note), edit},
      {"DELETE", Clinic::note(other, note), nullptr},
      {"PATCH", Clinic::note(patient, new_id()), edit},
      {"PATCH", Clinic::note(patient, "not-an-id"), edit},
      {"GET", Clinic::notes(new_id()), nullptr},
      {"POST", Clinic::notes(new_id()), note_body({11}, "x")},
      {"GET", Clinic::notes("not-an-id"), nullptr},
      {"GET", Clinic::notes(leaving), nullptr},
      {"POST", Clinic::notes(leaving), note_body({11}, "x")},
      {"GET", "/patients/" + leaving + "/timeline", nullptr},
      {"GET", "/patients/" + new_id() + "/timeline", nullptr},
  };
  for (const auto& c : missing) {
    auto r = owner.call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 404) << c.method << " " << c.path << ": " << r.body;
    EXPECT_EQ(r.json()["code"], "NOT_FOUND") << c.path;
  }
  // Another tenant of the same user knows neither the patient nor the note.
  Clinic store{svc, owner.session, svc.demo().store_tenant_id};
  EXPECT_EQ(store.call("GET", Clinic::notes(patient)).status, 404);
  EXPECT_EQ(store.call("DELETE", Clinic::note(patient, note)).status, 404);
  // Neither the wrong-patient DELETE nor the cross-tenant DELETE removed the note.
  EXPECT_EQ(owner.list(patient).size(), 1u);
  EXPECT_EQ(owner.list(patient)[0]["noteText"], "x");
}

TEST(ToothNotes, PermissionsAndTheOwnPatientScopeHoldOnEveryCall) {
  TestService svc;
  const std::string tenant = svc.demo().dental_tenant_id;
  Clinic owner{svc, svc.sign_in_owner(), tenant};
  // Gives the cashier role both party permissions, then limits its patient scope to "own", before
  // the employee signs in.
  set_role_permissions(svc, tenant, "cashier", {"party:read", "party:manage"});
  set_patient_scope(svc, tenant, "cashier", "own");
  Clinic cashier{svc, svc.sign_in_employee(), tenant};
  // This patient is added by the owner, so it lies outside the cashier's own scope. Every call on
  // it returns 404 rather than 403, so such patients look absent.
  const std::string others = owner.add_patient("Owner's patient");
  const std::string others_note = owner.add_note(others, note_body({11}, "x"))["id"];
  const std::string own = cashier.add_patient("Cashier's patient");
  const std::string own_note = cashier.add_note(own, note_body({21}, "y"))["id"];

  EXPECT_EQ(cashier.call("GET", Clinic::notes(others)).status, 404);
  EXPECT_EQ(cashier.call("POST", Clinic::notes(others), note_body({11}, "z")).status, 404);
  EXPECT_EQ(cashier.call("PATCH", Clinic::note(others, others_note), {{"noteText", "z"}}).status, 404);
  EXPECT_EQ(cashier.call("DELETE", Clinic::note(others, others_note)).status, 404);
  EXPECT_EQ(cashier.call("GET", "/patients/" + others + "/timeline").status, 404);
  // The patient the cashier added is inside its scope, and the note added there is listed.
  EXPECT_EQ(cashier.list(own).size(), 1u);
  EXPECT_EQ(owner.list(own).size(), 1u);  // the owner sees every patient
  EXPECT_EQ(owner.list(others)[0]["noteText"], "x");

  // A viewer (party:read only) reads but changes nothing; without party:read nothing is read.
  set_role_permissions(svc, tenant, "cashier", {"party:read"});
  EXPECT_EQ(cashier.call("GET", Clinic::notes(own)).status, 200);
  EXPECT_EQ(cashier.call("GET", "/patients/" + own + "/timeline").status, 200);
  EXPECT_EQ(cashier.call("POST", Clinic::notes(own), note_body({11}, "z")).status, 403);
  EXPECT_EQ(cashier.call("PATCH", Clinic::note(own, own_note), {{"noteText", "z"}}).status, 403);
  EXPECT_EQ(cashier.call("DELETE", Clinic::note(own, own_note)).status, 403);
  // party:manage without party:read: even the cashier's own patient cannot be read, and its reads
  // give 403.
  set_role_permissions(svc, tenant, "cashier", {"party:manage"});
  EXPECT_EQ(cashier.call("GET", Clinic::notes(own)).status, 403);
  EXPECT_EQ(cashier.call("GET", "/patients/" + own + "/timeline").status, 403);
  // None of the refused calls changed the cashier's note.
  EXPECT_EQ(owner.list(own)[0]["noteText"], "y");
}

TEST(ToothNotes, PushedKindsWriteTheTableTheChangeLogAndTheReplica) {
  TestService svc;
  SyncClient desk(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Clinic owner{svc, desk.session(), desk.tenant()};
  const std::string patient = owner.add_patient("Pushed");
  const std::string note = new_id();
  // Taken before the online edit, so any op stamped with this time is older than that edit.
  const std::int64_t now = svc.app().now();

  Json create = note_body({16, 17}, "Offline note");
  create["id"] = note;
  // A pushed create carries the client-chosen id, so the listed note must have that same id.
  auto created = desk.push_one(note_upsert(patient, create, now));
  ASSERT_EQ(created["outcome"], "accepted") << created.dump();
  const Json listed = owner.list(patient);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], note);
  EXPECT_EQ(listed[0]["toothNumbers"], (Json{16, 17}));
  EXPECT_EQ(listed[0]["manualOffsetX"], nullptr);

  // Last writer wins per field: the online edit is newest; an older device edit of the text
  // loses while its offset lands.
  ASSERT_EQ(owner.call("PATCH", Clinic::note(patient, note), {{"noteText", "Edited online"}}).status, 200);
  // Stamped with the earlier now. noteText was edited online after it and loses; manualOffsetX was
  // never set online and lands. fieldConflicts therefore names only noteText.
  auto late =
      desk.push_one(note_upsert(patient, {{"id", note}, {"noteText", "Old"}, {"manualOffsetX", 7}}, now));
  EXPECT_EQ(late["outcome"], "accepted") << late.dump();
  ASSERT_EQ(late["fieldConflicts"].size(), 1u) << late.dump();
  EXPECT_EQ(late["fieldConflicts"][0]["field"], "noteText");
  EXPECT_EQ(owner.list(patient)[0]["noteText"], "Edited online");
  EXPECT_EQ(owner.list(patient)[0]["manualOffsetX"], 7);

  struct Refused {
    const char* what;
    Op op;
    const char* code;
  };
  // The codes separate the layers. An upsert with an unknown id and no toothNumbers is treated as
  // an edit and gives DENTAL_TOOTH_NOTE_NOT_FOUND. With teeth but no text it is a create and fails
  // validation. A body holding only the id is an empty edit.
  const std::vector<Refused> refused = {
      {"patient unknown",
       note_upsert(new_id(), {{"id", new_id()}, {"toothNumbers", {11}}, {"noteText", "x"}}),
       "DENTAL_PATIENT_NOT_FOUND"},
      {"edit of no note", note_upsert(patient, {{"id", new_id()}, {"noteText", "x"}}),
       "DENTAL_TOOTH_NOTE_NOT_FOUND"},
      {"edit under another patient",
       note_upsert(owner.add_patient("Else"), {{"id", note}, {"noteText", "x"}}),
       "DENTAL_TOOTH_NOTE_NOT_FOUND"},
      {"delete of no note",
       {"dental.tooth_note.delete", {{"partyId", patient}, {"noteId", new_id()}}},
       "DENTAL_TOOTH_NOTE_NOT_FOUND"},
      {"tooth 19", note_upsert(patient, {{"id", new_id()}, {"toothNumbers", {19}}, {"noteText", "x"}}),
       "VALIDATION_ERROR"},
      {"new note without text", note_upsert(patient, {{"id", new_id()}, {"toothNumbers", {11}}}),
       "VALIDATION_ERROR"},
      {"empty edit", note_upsert(patient, {{"id", note}}), "VALIDATION_ERROR"},
      {"no patient id", {"dental.tooth_note.delete", {{"noteId", note}}}, "VALIDATION_ERROR"},
  };
  for (const auto& c : refused) {
    auto result = desk.push_one(c.op);
    EXPECT_EQ(result["outcome"], "rejected") << c.what << ": " << result.dump();
    EXPECT_EQ(result["code"], c.code) << c.what;
  }
  // No refused op created a note or changed the existing one.
  EXPECT_EQ(owner.list(patient).size(), 1u);
  EXPECT_EQ(owner.list(patient)[0]["noteText"], "Edited online");

  // The replica's rows name the patient both ways; counts and pulls come from the same table.
  auto page =
      desk.post("/tenant/sync/dental/bootstrap", {{"deviceId", desk.device()}, {"entity", "tooth_note"}})
          .json();
  // Bootstrap returns the replica rows of one entity for the device, here the single live note.
  ASSERT_EQ(page["rows"].size(), 1u) << page.dump();
  const Json row = page["rows"][0];
  EXPECT_EQ(row["id"], note);
  // The row carries the patient under both patientPartyId and partyId, with the same value.
  EXPECT_EQ(row["patientPartyId"], patient);
  EXPECT_EQ(row["partyId"], patient);
  EXPECT_EQ(row["noteText"], "Edited online");
  EXPECT_EQ(row["toothNumbers"], (Json{16, 17}));
  auto status =
      svc.call("GET", "/api/v1/tenant/sync/dental/status", desk.session().headers(desk.tenant())).json();
  // The sync status count reads the same table as bootstrap, so it too reports one note.
  EXPECT_EQ(status["entityCounts"]["tooth_note"], 1);

  auto deleted = desk.push_one({"dental.tooth_note.delete", {{"partyId", patient}, {"noteId", note}}});
  EXPECT_EQ(deleted["outcome"], "accepted") << deleted.dump();
  EXPECT_EQ(owner.list(patient), Json::array());
  // An upsert on a deleted id is not rejected; it comes back conflicted with ENTITY_DELETED.
  auto edit_after = desk.push_one(note_upsert(patient, {{"id", note}, {"noteText", "too late"}}));
  EXPECT_EQ(edit_after["outcome"], "conflicted");
  EXPECT_EQ(edit_after["code"], "ENTITY_DELETED");

  const auto events = tooth_note_events(svc, desk);
  // Four events: the pushed create, the online noteText edit, the device's offset edit, and the
  // delete. The device's losing text adds no event of its own.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].action, "upsert");
  EXPECT_EQ(events[1].changed_fields, std::vector<std::string>{"noteText"});
  EXPECT_EQ(events[2].changed_fields, std::vector<std::string>{"manualOffsetX"});
  EXPECT_EQ(events[3].action, "delete");
  for (const auto& e : events) EXPECT_EQ(e.entity_id, note);
  auto pulled = desk.post("/tenant/sync/dental/pull", {{"deviceId", desk.device()}, {"cursor", "0"}}).json();
  bool pulled_delete = false;
  // Overwritten on each change for the note, so the flag reflects the last change pulled for it: a
  // delete with a null payload.
  for (const auto& change : pulled["changes"])
    if (change["entityId"] == note) pulled_delete = change["op"] == "delete" && change["payload"].is_null();
  EXPECT_TRUE(pulled_delete) << pulled.dump();
}

TEST(ToothNotes, DeletingAPatientRemovesItsNotesOnlineOrPushed) {
  TestService svc;
  SyncClient desk(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Clinic owner{svc, desk.session(), desk.tenant()};
  const std::string online = owner.add_patient("Deleted online");
  const std::string pushed = owner.add_patient("Deleted by a device");
  const std::string kept = owner.add_patient("Kept");
  std::vector<std::string> removed;
  // Two notes each for the two patients about to be deleted, so removed holds four ids.
  for (const auto& patient : {online, pushed})
    for (int tooth : {11, 12}) removed.push_back(owner.add_note(patient, note_body({tooth}, "n"))["id"]);
  const Json kept_note = owner.add_note(kept, note_body({31}, "stays"));

  ASSERT_EQ(owner.call("DELETE", "/patients/" + online).status, 204);
  // One patient is deleted online above and the other by a pushed dental.patient.delete; both
  // paths must remove the patient's notes.
  ASSERT_EQ(desk.push_one({"dental.patient.delete", {{"partyId", pushed}}})["outcome"], "accepted");
  EXPECT_EQ(owner.list(kept), Json::array({kept_note}));
  // The replica row is dereferenced, so each removed note must still exist as a row with
  // deleted_at set.
  for (const auto& id : removed) EXPECT_TRUE(desk.entity("tooth_note", id)->deleted_at) << id;
  std::set<std::string> deleted_events;
  for (const auto& e : tooth_note_events(svc, desk))
    if (e.action == "delete") deleted_events.insert(e.entity_id);
  // Delete events cover exactly the four removed notes and never the kept one.
  EXPECT_EQ(deleted_events, std::set<std::string>(removed.begin(), removed.end()));
  auto status =
      svc.call("GET", "/api/v1/tenant/sync/dental/status", desk.session().headers(desk.tenant())).json();
  // Only the kept note is counted; rows with deleted_at set are left out of the count.
  EXPECT_EQ(status["entityCounts"]["tooth_note"], 1);
}

TEST(ToothNotes, TimelineAndVisitsAnswerInTheClinicsTimeZone) {
  TestService svc;
  const std::string tenant = svc.demo().dental_tenant_id;
  Clinic owner{svc, svc.sign_in_owner(), tenant};
  const std::string patient = owner.add_patient("Timeline");
  auto timeline = owner.call("GET", "/patients/" + patient + "/timeline");
  ASSERT_EQ(timeline.status, 200) << timeline.body;
  // With no time-zone setting published, this demo tenant answers in Asia/Jerusalem.
  EXPECT_EQ(timeline.json(), (Json{{"items", Json::array()}, {"timeZone", "Asia/Jerusalem"}}));
  // The next call already uses the newly published zone; no restart is involved.
  svc.app().publish_tenant_configuration(tenant, {{"locale.timezone", "Africa/Cairo"}});
  EXPECT_EQ(owner.call("GET", "/patients/" + patient + "/timeline").json()["timeZone"], "Africa/Cairo");

  // A filtered query with no matching visits still returns an empty items array and the current
  // zone.
  auto visits = owner.call("GET", "/visits?patientPartyId=" + patient + "&status=in_progress&limit=5");
  ASSERT_EQ(visits.status, 200) << visits.body;
  EXPECT_EQ(visits.json()["items"], Json::array());
  EXPECT_EQ(visits.json()["timeZone"], "Africa/Cairo");
  for (const char* bad :
       {"?limit=0", "?limit=201", "?limit=x", "?status=open", "?patientPartyId=42", "?dateFrom=2024-1-1"}) {
    auto r = owner.call("GET", std::string("/visits") + bad);
    EXPECT_EQ(r.status, 400) << bad << ": " << r.body;
    EXPECT_EQ(r.json()["code"], "VALIDATION_ERROR") << bad;
  }
  // limit=200 is inside the range and voided is an accepted status.
  EXPECT_EQ(owner.call("GET", "/visits?limit=200&status=voided").status, 200);
}

// Tooth notes on the suite every synced area passes: the notes of one patient of the member.
class ToothNotesArea {
 public:
  // The entity type and the two field names noteText and manualOffsetX match the text of value_a
  // and the number of value_b that this area edits.
  static constexpr AreaNames kNames{"tooth_note", "noteText", "manualOffsetX", "id", "note"};

  // Members are built in declaration order, and clinic_ is declared before patient_, so
  // add_patient runs on a finished clinic_. desk is held by reference and must outlive the area.
  ToothNotesArea(TestService& svc, SyncClient& desk)
      : desk_(desk), clinic_{svc, desk.session(), desk.tenant()}, patient_(clinic_.add_patient("Charted")) {}

  // The tooth is 11 + n. For example, n = 3 gives 13, and n up to 7 stays within 11-18.
  Json body(int n) const { return note_body({11 + n}, "Note " + std::to_string(n)); }
  Json value_a(int n) const { return "Text " + std::to_string(n); }
  // For example, n = 2 gives 3.0.
  Json value_b(int n) const { return n * 1.5; }

  Response create_online(const std::string& id, Json body) {
    body["id"] = id;
    return clinic_.call("POST", Clinic::notes(patient_), body);
  }
  // The same note under another patient, and another text under this one.
  std::vector<Response> rival_creates(const std::string& id, Json body) {
    body["id"] = id;
    std::vector<Response> out{clinic_.call("POST", Clinic::notes(clinic_.add_patient("Other")), body)};
    body["noteText"] = "Something else";
    out.push_back(clinic_.call("POST", Clinic::notes(patient_), body));
    return out;
  }
  // Returns nullopt both when the listing fails and when the id is not in it.
  std::optional<Json> fetch_online(const std::string& id) {
    auto r = clinic_.call("GET", Clinic::notes(patient_));
    if (r.status != 200) return std::nullopt;
    const Json answer = r.json();  // kept: a range over a member of a temporary outlives it
    for (const auto& note : answer["notes"])
      if (note["id"] == id) return note;
    return std::nullopt;
  }
  // Creates and updates both become note_upsert; only the body they carry differs.
  Op push_create(const std::string& id, Json body, std::optional<std::int64_t> hlc_ms) const {
    body["id"] = id;
    return note_upsert(patient_, body, hlc_ms);
  }
  Op push_update(const std::string& id, Json fields, std::optional<std::int64_t> hlc_ms) const {
    fields["id"] = id;
    return note_upsert(patient_, fields, hlc_ms);
  }
  Op push_delete(const std::string& id) const {
    return {"dental.tooth_note.delete", {{"partyId", patient_}, {"noteId", id}}};
  }
  // A note goes only under its own patient.
  RefusedDelete refuse_delete(const std::string& id) {
    const std::string other = clinic_.add_patient("Not the note's");
    return {clinic_.call("DELETE", Clinic::note(other, id)),
            desk_.push_one({"dental.tooth_note.delete", {{"partyId", other}, {"noteId", id}}}), 404,
            "NOT_FOUND", "DENTAL_TOOTH_NOTE_NOT_FOUND"};
  }

 private:
  SyncClient& desk_;
  Clinic clinic_;
  std::string patient_;
};

// Runs every test of the shared synced-area suite against this area, under the ToothNotes prefix.
INSTANTIATE_TYPED_TEST_SUITE_P(ToothNotes, SyncedAreaSuite, ToothNotesArea);

}  // namespace
}  // namespace n6::test
