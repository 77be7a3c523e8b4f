// The dental replica's calls over real HTTP: bootstrap pages, pulls of versions 1 and 2,
// status, cursor expiry, the patient-scope filter and the realtime hint after a push.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "sync/sync_client.hpp"

namespace n6::test {
namespace {

using namespace std::chrono_literals;

// Reads the dental status with the client's session headers for its tenant. A status other than
// 200 is recorded as a non-fatal failure, and the body is still parsed and returned. Status takes
// the full "/api/v1" path because it goes through svc.call, while pull and bootstrap go through
// client.post, which adds the prefix.
Json status_of(TestService& svc, SyncClient& client) {
  auto r = svc.call("GET", "/api/v1/tenant/sync/dental/status", client.session().headers(client.tenant()));
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json();
}

// Pulls one page of changes for the client's registered device. The limit defaults to 200 rows.
Json pull(SyncClient& client, const Json& cursor, int protocol, int limit = 200) {
  Json body = {{"deviceId", client.device()}, {"cursor", cursor}, {"limit", limit}};
  // The version 1 form is the absence of the field, so protocol 1, or any value other than 2,
  // sends no "protocol" key at all.
  if (protocol == 2) body["protocol"] = 2;
  auto r = client.post("/tenant/sync/dental/pull", body);
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json();
}

// Fetches one bootstrap page of a single entity type. A null cursor starts at the first row, and a
// later page needs the "nextCursor" of the page before it.
Json bootstrap_page(SyncClient& client, const std::string& entity, const Json& cursor, int limit) {
  auto r =
      client.post("/tenant/sync/dental/bootstrap",
                  {{"deviceId", client.device()}, {"entity", entity}, {"cursor", cursor}, {"limit", limit}});
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json();
}

// Every row of a type, page by page; the ids in page order.
std::vector<std::string> bootstrap_ids(SyncClient& client, const std::string& entity, int limit = 100) {
  // Ids are kept in arrival order with duplicates, so callers can check both the set of ids and
  // that each id came once.
  std::vector<std::string> ids;
  Json cursor = nullptr;
  // The 100-page cap stops the loop if the service never reports done. With limit 1 a type can
  // therefore yield at most 100 rows here.
  for (int page = 0; page < 100; ++page) {
    auto answer = bootstrap_page(client, entity, cursor, limit);
    for (const auto& row : answer["rows"]) ids.push_back(row["id"].get<std::string>());
    // Rows are collected before the done check, so the last page's rows are kept. A missing or
    // non-boolean "done" counts as not done.
    if (answer["done"] == true) return ids;
    cursor = answer["nextCursor"];
  }
  ADD_FAILURE() << "bootstrap of " << entity << " never ended";
  return ids;
}

// Every change after `cursor`, following the pages to the end.
std::vector<Json> pull_all(SyncClient& client, Json cursor, int protocol, int limit = 200) {
  std::vector<Json> changes;
  // Works the same as the bootstrap loop: at most 100 pages, and each page's cursor feeds the next
  // request.
  for (int page = 0; page < 100; ++page) {
    auto answer = pull(client, cursor, protocol, limit);
    for (const auto& change : answer["changes"]) changes.push_back(change);
    if (answer["done"] == true) return changes;
    cursor = answer["nextCursor"];
  }
  ADD_FAILURE() << "pull never ended";
  return changes;
}

// A set merges repeated changes of one entity and drops page order, so comparisons only test which
// entities appeared.
std::set<std::string> entity_ids(const std::vector<Json>& changes) {
  std::set<std::string> ids;
  for (const auto& change : changes) ids.insert(change["entityId"].get<std::string>());
  return ids;
}

// The appointment id is generated inside the body, so a caller that needs it reads it back from
// the Op's payload.
Op appointment_for(const std::string& patient) {
  return Op{"dental.appointment.create", {{"body", {{"id", new_id()}, {"patientPartyId", patient}}}}};
}

// Five patient creates, one doctor create and one patient delete make seven operations. That
// leaves four live patients and one doctor.
TEST(DentalReplica, BootstrapPagesThroughLiveEntitiesOfOneType) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  std::vector<std::string> patients;
  std::vector<Op> ops;
  for (int i = 0; i < 5; ++i) {
    patients.push_back(new_id());
    ops.push_back(patient_create(patients.back(), {{"name", "Patient " + std::to_string(i)}}));
  }
  const std::string doctor = new_id();
  ops.push_back({"dental.doctor.create", {{"partyId", doctor}, {"body", {{"name", "Dr. Sami"}}}}});
  ops.push_back({"dental.patient.delete", {{"partyId", patients[2]}}});
  ASSERT_EQ(owner.push(ops)["acceptedCount"], 7);

  // Taken before bootstrapping; each page should report this same latest event while nothing new
  // is pushed.
  const auto latest = status_of(svc, owner)["latestEventId"];
  // Limit 3 over four live patients: the first page holds three rows and is not done.
  auto first = bootstrap_page(owner, "patient", nullptr, 3);
  EXPECT_EQ(first["entity"], "patient");
  EXPECT_EQ(first["rows"].size(), 3u);
  EXPECT_EQ(first["done"], false);
  EXPECT_TRUE(first["nextCursor"].is_string());
  EXPECT_EQ(first["latestEventId"], latest);
  const auto& row = first["rows"][0];
  EXPECT_EQ(row["partyId"], row["id"]);  // the replica keys patients by party id
  EXPECT_TRUE(row["name"].is_string());
  EXPECT_TRUE(service::parse_iso_time(row["updatedAt"].get<std::string>()));
  // The second page carries the one remaining row, reports done, and has a null cursor.
  auto last = bootstrap_page(owner, "patient", first["nextCursor"], 3);
  EXPECT_EQ(last["rows"].size(), 1u);
  EXPECT_EQ(last["done"], true);
  EXPECT_EQ(last["nextCursor"], nullptr);

  // Limit 1 forces one page per patient. The set comparison checks membership, and the size check
  // catches rows repeated across page boundaries.
  auto ids = bootstrap_ids(owner, "patient", 1);
  std::set<std::string> expected = {patients[0], patients[1], patients[3], patients[4]};
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), expected);  // the deleted one is left out
  EXPECT_EQ(ids.size(), 4u);                                           // each once
  EXPECT_EQ(bootstrap_ids(owner, "doctor"), std::vector<std::string>{doctor});
  // The type is accepted but has no rows, because no file was created.
  EXPECT_TRUE(bootstrap_ids(owner, "patient_file").empty());

  // Counts follow the live rows: the deleted patient is not counted, and types that were never
  // written report 0.
  auto counts = status_of(svc, owner)["entityCounts"];
  EXPECT_EQ(counts["patient"], 4);
  EXPECT_EQ(counts["doctor"], 1);
  EXPECT_EQ(counts["appointment"], 0);
  EXPECT_EQ(counts["patient_file"], 0);
}

TEST(DentalReplica, RefusesMalformedRequestsAndForeignDevices) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  // One table row: the endpoint, the request body, and the HTTP status and error code expected.
  struct Case {
    std::string path;
    Json body;
    int status;
    std::string code;
  };
  const std::string device = owner.device();
  // The cases are an unknown entity, bootstrap limits 201 and 0, a missing deviceId, pull limit
  // 501, protocol 3, a 65537-character cursor, and a device id never registered on each endpoint.
  const std::vector<Case> cases = {
      {"/tenant/sync/dental/bootstrap",
       {{"deviceId", device}, {"entity", "invoice"}},
       400,
       "VALIDATION_ERROR"},
      {"/tenant/sync/dental/bootstrap",
       {{"deviceId", device}, {"entity", "patient"}, {"limit", 201}},
       400,
       "VALIDATION_ERROR"},
      {"/tenant/sync/dental/bootstrap",
       {{"deviceId", device}, {"entity", "patient"}, {"limit", 0}},
       400,
       "VALIDATION_ERROR"},
      {"/tenant/sync/dental/bootstrap", {{"entity", "patient"}}, 400, "VALIDATION_ERROR"},
      {"/tenant/sync/dental/pull", {{"deviceId", device}, {"limit", 501}}, 400, "VALIDATION_ERROR"},
      {"/tenant/sync/dental/pull", {{"deviceId", device}, {"protocol", 3}}, 400, "VALIDATION_ERROR"},
      {"/tenant/sync/dental/pull",
       {{"deviceId", device}, {"cursor", std::string(65537, '1')}},
       400,
       "VALIDATION_ERROR"},
      {"/tenant/sync/dental/pull", {{"deviceId", new_id()}}, 403, "DEVICE_NOT_REGISTERED"},
      {"/tenant/sync/dental/bootstrap",
       {{"deviceId", new_id()}, {"entity", "patient"}},
       403,
       "DEVICE_NOT_REGISTERED"},
  };
  for (const auto& c : cases) {
    auto r = owner.post(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.dump() << " " << r.body;
    EXPECT_EQ(r.json()["code"], c.code) << r.body;
  }
  // A revoked device gets nothing more.
  service::sync::Repository(svc.app().database())
      .revoke_device(owner.scope(), owner.device(), owner.session().user_id, svc.app().now());
  // The device is revoked through the repository, not over HTTP. The body includes an entity so
  // the bootstrap request passes validation and the refusal comes from the revocation.
  for (const char* path : {"/tenant/sync/dental/pull", "/tenant/sync/dental/bootstrap"}) {
    auto r = owner.post(path, {{"deviceId", owner.device()}, {"entity", "patient"}});
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(r.json()["code"], "DEVICE_REVOKED") << path;
  }
  // Without sync:read none of the three answers.
  SyncClient employee(svc, svc.sign_in_employee(), svc.demo().dental_tenant_id);
  // This runs after the employee's SyncClient constructor, so the device registration and lease it
  // made over HTTP ran under the role's earlier permissions. The new list has no sync:read.
  set_role_permissions(svc, svc.demo().dental_tenant_id, "cashier", {"party:read", "party:manage"});
  auto r =
      svc.call("GET", "/api/v1/tenant/sync/dental/status", employee.session().headers(employee.tenant()));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.json()["code"], "PERMISSION_DENIED");
  // Only the status is checked here; the pull body has no cursor.
  r = employee.post("/tenant/sync/dental/pull", {{"deviceId", employee.device()}});
  EXPECT_EQ(r.status, 403);
}

TEST(DentalReplica, PullsCreatesUpdatesAndDeletesInBothVersions) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  auto before = status_of(svc, owner);
  // A tenant with no dental events reports no latest event and the version 2 start cursor "w2:0".
  EXPECT_EQ(before["latestEventId"], nullptr);
  EXPECT_EQ(before["syncCursor"], "w2:0");

  const std::string kept = new_id();
  const std::string removed = new_id();
  const std::string file = new_id();
  // Six operations are sent and five are accepted. In order, the accepted events are 1 create
  // kept, 2 create removed, 3 update kept, 4 delete removed, and 5 create file.
  ASSERT_EQ(owner.push({patient_create(kept, {{"name", "Amal"}}),
                        patient_create(removed, {{"name", "Badr"}}),
                        patient_update(kept, {{"phone", "0599000000"}}),
                        {"dental.patient.delete", {{"partyId", removed}}},
                        {"dental.patient_file.create",
                         {{"partyId", kept}, {"fileId", file}, {"body", {{"objectId", new_id()}}}}},
                        {"commercial.document.create", {{"offlineRef", new_id()}}}})["acceptedCount"],
            5);  // the commercial kind is refused on the dental channel
  const auto latest = status_of(svc, owner)["latestEventId"].get<std::string>();
  // Event ids are decimal strings, and the five accepted operations end at "5".
  EXPECT_EQ(latest, "5");

  // Version 1: one change per entity (its last event), file types left out.
  auto v1 = pull(owner, nullptr, 1);
  // The version 1 answer carries exactly four keys: no "protocol" and no "cursorExpired".
  EXPECT_EQ(v1.size(), 4u) << v1.dump();  // changes, nextCursor, done, latestEventId
  // A version 1 cursor is the bare event id, with no "w2:" prefix.
  EXPECT_EQ(v1["nextCursor"], latest);
  EXPECT_EQ(v1["done"], true);
  EXPECT_EQ(v1["latestEventId"], latest);
  // Events 1 and 3 collapse to kept's last event, 3. Events 2 and 4 collapse to removed's last
  // event, 4. The file event 5 is left out in version 1.
  ASSERT_EQ(v1["changes"].size(), 2u) << v1.dump();
  const auto& upsert = v1["changes"][0];
  EXPECT_EQ(upsert["id"], "3");
  EXPECT_EQ(upsert["entityType"], "patient");
  EXPECT_EQ(upsert["entityId"], kept);
  EXPECT_EQ(upsert["op"], "upsert");
  // The payload holds the patient's merged state: the name from the create and the phone from the
  // update.
  EXPECT_EQ(upsert["payload"]["name"], "Amal");
  EXPECT_EQ(upsert["payload"]["phone"], "0599000000");
  EXPECT_EQ(upsert["payload"]["partyId"], kept);
  EXPECT_TRUE(service::parse_iso_time(upsert["createdAt"].get<std::string>()));
  const auto& deletion = v1["changes"][1];
  EXPECT_EQ(deletion["id"], "4");
  EXPECT_EQ(deletion["entityId"], removed);
  EXPECT_EQ(deletion["op"], "delete");
  EXPECT_EQ(deletion["payload"], nullptr);

  // Version 2: the same plus file types, "w2:" cursors and the expiry flag.
  auto v2 = pull(owner, "w2:0", 2);
  EXPECT_EQ(v2["protocol"], 2);
  EXPECT_EQ(v2["cursorExpired"], false);
  EXPECT_EQ(v2["nextCursor"], "w2:" + latest);
  // Version 2 adds the file change (event 5) after the two patient changes.
  ASSERT_EQ(v2["changes"].size(), 3u) << v2.dump();
  EXPECT_EQ(v2["changes"][2]["entityType"], "patient_file");
  EXPECT_EQ(v2["changes"][2]["payload"]["partyId"], kept);

  // Small pages follow the cursor and end where the log ends.
  auto paged = pull_all(owner, "w2:0", 2, 1);
  EXPECT_EQ(entity_ids(paged), (std::set<std::string>{kept, removed, file}));
  // From the end nothing comes, and the cursor stays where it was.
  auto at_end = pull(owner, v2["nextCursor"], 2);
  EXPECT_TRUE(at_end["changes"].empty());
  EXPECT_EQ(at_end["nextCursor"], v2["nextCursor"]);
  EXPECT_EQ(at_end["done"], true);

  // A later change is pulled from the version 1 cursor that the last pull gave.
  owner.push_one(patient_update(kept, {{"name", "Amal S."}}));
  auto later = pull(owner, v1["nextCursor"], 1);
  ASSERT_EQ(later["changes"].size(), 1u);
  EXPECT_EQ(later["changes"][0]["payload"]["name"], "Amal S.");
  EXPECT_EQ(later["nextCursor"], "6");
}

TEST(DentalReplica, ChangesCommittedDuringABootstrapArePulledFromTheStatusCursor) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  SyncClient other(svc, svc.sign_in_employee(), svc.demo().dental_tenant_id);
  std::vector<std::string> patients;
  std::vector<Op> ops;
  for (int i = 0; i < 4; ++i) {
    patients.push_back(new_id());
    ops.push_back(patient_create(patients.back(), {{"name", "P" + std::to_string(i)}}));
  }
  // Events 1 to 4, one create per patient.
  owner.push(ops);

  // The cycle reads the status first, then bootstraps page by page.
  const auto status = status_of(svc, owner);
  // The cursor is taken from the status before any bootstrap page is read. This is the position
  // the later pull must start from.
  const auto cursor = status["syncCursor"];
  // Limit 2 over four patients, so this first page is not done and the loop below runs at least
  // once.
  auto page = bootstrap_page(owner, "patient", nullptr, 2);
  // Another desktop changes a patient and adds one while the bootstrap runs.
  const std::string added = new_id();
  // This row was already fetched, so the rest of the bootstrap will not bring its rename.
  const std::string changed = page["rows"][0]["id"].get<std::string>();  // already fetched
  // A second user's device adds events 5 and 6 between bootstrap pages.
  other.push({patient_update(changed, {{"name", "Renamed"}}), patient_create(added, {{"name", "New"}})});
  std::string last_event_of_pages;
  // Pages after the push report the newer latest event, so the last value differs from the status
  // taken first.
  while (page["done"] != true) {
    page = bootstrap_page(owner, "patient", page["nextCursor"], 2);
    last_event_of_pages = page["latestEventId"].get<std::string>();
  }
  // The last page knows the later events already: a cursor taken from it would skip them.
  EXPECT_NE(last_event_of_pages, status["latestEventId"].get<std::string>());

  // Pulling from the pre-bootstrap cursor returns events 1 to 6. The map keeps each entity's last
  // change, so changed shows the rename.
  auto changes = pull_all(owner, cursor, 2);
  std::map<std::string, Json> by_id;
  for (const auto& change : changes) by_id[change["entityId"].get<std::string>()] = change;
  ASSERT_TRUE(by_id.contains(changed));
  EXPECT_EQ(by_id[changed]["payload"]["name"], "Renamed");
  ASSERT_TRUE(by_id.contains(added));
  EXPECT_EQ(by_id[added]["op"], "upsert");
  // The version 1 form of the same position (the status's event id) pulls them too.
  EXPECT_EQ(entity_ids(pull_all(owner, status["latestEventId"], 1)), (std::set<std::string>{changed, added}));
}

TEST(DentalReplica, CursorsExpireOnlyPastTheRetentionWindow) {
  // The retention window is one hour.
  TestService svc(with_service([](ServiceOptions& o) { o.dental_cursor_retention_seconds = 3600; }));
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  const std::string patient = new_id();
  owner.push_one(patient_create(patient, {{"name", "Amal"}}));
  // A version 2 cursor just past event 1.
  const auto at_end = status_of(svc, owner)["syncCursor"];
  // Advances the clock two hours (7,200,000 ms), so event 1 is now older than the window.
  svc.app().advance_clock(2 * 3600 * 1000);

  // Nothing after it: an old cursor at the end of the log is still current.
  EXPECT_EQ(pull(owner, at_end, 2)["cursorExpired"], false);
  // The changes after these cursors are older than the window, or the cursor is none the log knows.
  for (const Json& cursor : {Json("w2:0"), Json(nullptr), Json("w2:99"), Json("not a cursor")}) {
    // Version 2 answers 200 with the expiry flag, no changes, and the latest id, so the replica
    // can restart from a bootstrap.
    auto v2 = pull(owner, cursor, 2);
    EXPECT_EQ(v2["cursorExpired"], true) << cursor.dump();
    EXPECT_TRUE(v2["changes"].empty());
    EXPECT_EQ(v2["latestEventId"], "1");
    // With no protocol field this is a version 1 pull, which refuses the same cursors with 410.
    auto v1 = owner.post("/tenant/sync/dental/pull", {{"deviceId", owner.device()}, {"cursor", cursor}});
    EXPECT_EQ(v1.status, 410) << cursor.dump();
    EXPECT_EQ(v1.json()["code"], "DENTAL_SYNC_CURSOR_EXPIRED");
  }
  // A change inside the window is pulled from the old cursor.
  owner.push_one(patient_update(patient, {{"name", "Amal S."}}));
  auto fresh = pull(owner, at_end, 2);
  EXPECT_EQ(fresh["cursorExpired"], false);
  ASSERT_EQ(fresh["changes"].size(), 1u);
  EXPECT_EQ(fresh["changes"][0]["payload"]["name"], "Amal S.");
}

TEST(DentalReplica, AnOwnScopeUserNeverSeesAnotherUsersPatients) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  {
    // Same update as set_patient_scope. It runs before either client signs in.
    auto conn = svc.app().database().acquire();
    conn->prepare("UPDATE roles SET patient_scope = ? WHERE tenant_id = ? AND slug = ?")
        .bind_all("own", dental, "cashier")
        .run();
  }
  SyncClient owner(svc, svc.sign_in_owner(), dental);
  SyncClient staff(svc, svc.sign_in_employee(), dental);
  const std::string theirs = new_id();
  const std::string mine = new_id();
  const std::string doctor = new_id();
  const std::string their_note = new_id();
  Op their_appointment = appointment_for(theirs);
  Op my_appointment = appointment_for(mine);
  // The owner writes five entities. The appointment, tooth note and file all belong to the patient
  // "theirs", and the doctor belongs to no patient.
  ASSERT_EQ(owner.push({patient_create(theirs, {{"name", "Theirs"}}),
                        their_appointment,
                        {"dental.tooth_note.upsert",
                         {{"partyId", theirs},
                          {"body", {{"id", their_note}, {"toothNumbers", {11}}, {"noteText", "x"}}}}},
                        {"dental.patient_file.create",
                         {{"partyId", theirs}, {"fileId", new_id()}, {"body", {{"objectId", new_id()}}}}},
                        {"dental.doctor.create",
                         {{"partyId", doctor}, {"body", {{"name", "Dr. Sami"}}}}}})["acceptedCount"],
            5);
  // The staff member's own patient and appointment.
  ASSERT_EQ(staff.push({patient_create(mine, {{"name", "Mine"}}), my_appointment})["acceptedCount"], 2);
  const std::string my_appointment_id = my_appointment.payload["body"]["id"];
  // A later edit of the other patient stays out of the staff member's answers too.
  owner.push_one(patient_update(theirs, {{"phone", "0599111111"}}));

  auto staff_status = status_of(svc, staff);
  EXPECT_EQ(staff_status["patientScope"], "own");
  const auto& counts = staff_status["entityCounts"];
  // Only the staff member's own patient and its appointment count. The note and file under
  // "theirs" are hidden, and the doctor stays visible.
  EXPECT_EQ(counts["patient"], 1);
  EXPECT_EQ(counts["appointment"], 1);
  EXPECT_EQ(counts["tooth_note"], 0);
  EXPECT_EQ(counts["patient_file"], 0);
  EXPECT_EQ(counts["doctor"], 1);  // belongs to no patient
  EXPECT_EQ(bootstrap_ids(staff, "patient"), std::vector<std::string>{mine});
  EXPECT_EQ(bootstrap_ids(staff, "appointment"), std::vector<std::string>{my_appointment_id});
  EXPECT_TRUE(bootstrap_ids(staff, "tooth_note").empty());
  EXPECT_TRUE(bootstrap_ids(staff, "patient_file").empty());
  // Both protocols page with limit 2 from their start cursors and see the same three entities. The
  // hidden file would be absent from version 1 anyway.
  for (int protocol : {1, 2})
    EXPECT_EQ(entity_ids(pull_all(staff, protocol == 2 ? Json("w2:0") : Json(nullptr), protocol, 2)),
              (std::set<std::string>{mine, my_appointment_id, doctor}))
        << protocol;

  // An appointment moved to another user's patient leaves the staff replica as a deletion.
  const auto cursor = status_of(svc, staff)["syncCursor"];
  // Reassigns the staff member's appointment to the other user's patient.
  owner.push_one({"dental.appointment.update",
                  {{"appointmentId", my_appointment_id}, {"body", {{"patientPartyId", theirs}}}}});
  // For the staff replica the move arrives as a deletion with a null payload, and the appointment
  // count drops to 0.
  auto moved = pull(staff, cursor, 2);
  ASSERT_EQ(moved["changes"].size(), 1u) << moved.dump();
  EXPECT_EQ(moved["changes"][0]["entityId"], my_appointment_id);
  EXPECT_EQ(moved["changes"][0]["op"], "delete");
  EXPECT_EQ(moved["changes"][0]["payload"], nullptr);
  EXPECT_EQ(status_of(svc, staff)["entityCounts"]["appointment"], 0);

  auto owner_status = status_of(svc, owner);
  EXPECT_EQ(owner_status["patientScope"], "all");
  EXPECT_EQ(owner_status["entityCounts"]["patient"], 2);
  EXPECT_EQ(owner_status["entityCounts"]["appointment"], 2);
  // From the same cursor, the owner sees the move as an upsert.
  EXPECT_EQ(pull(owner, cursor, 2)["changes"][0]["op"], "upsert");
  EXPECT_EQ(owner_status["entityCounts"]["tooth_note"], 1);
  // Seven entities: two patients, two appointments, the note, the file and the doctor.
  EXPECT_EQ(entity_ids(pull_all(owner, "w2:0", 2)).size(), 7u);
}

TEST(DentalReplica, AcceptedPushesAnnounceTheLatestEventOnTheRealtimeChannel) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), dental);
  // The socket authenticates with the owner's session cookie.
  WsConnection ws(svc.endpoint(), "/api/realtime?tenantId=" + dental,
                  {{"Cookie", owner.session().cookie_header()}});
  // Polls up to 200 times at 10 ms, about two seconds, until the hub counts the connection.
  // Pushing earlier could broadcast before the socket is registered.
  for (int i = 0; i < 200 && svc.app().hub().connection_count(dental) < 1; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(svc.app().hub().connection_count(dental), 1u);

  const std::string patient = new_id();
  Op create = patient_create(patient, {{"name", "Amal"}});
  // One batch accepts events 1 and 2, and a single message announces the last of them.
  owner.push({create, patient_update(patient, {{"phone", "0599000000"}})});
  // Reading yields an empty optional if nothing arrives within five seconds.
  auto text = ws.read(5s);
  ASSERT_TRUE(text);
  auto message = Json::parse(*text);
  EXPECT_EQ(message["kind"], "update");
  EXPECT_EQ(message["tenantId"], dental);
  EXPECT_EQ(message["resourceType"], "dental_changes");
  EXPECT_EQ(message["resourceId"], "2");
  EXPECT_EQ(message["requiredPermission"], "sync:read");
  EXPECT_EQ(message["resourceId"], status_of(svc, owner)["latestEventId"]);

  // A batch that accepted nothing (a repeat, a refusal) announces nothing: the next message is
  // the one of the next accepted change.
  owner.push({create, Op{"dental.patient.update", {{"partyId", new_id()}, {"body", {{"name", "x"}}}}}});
  // Event 3.
  owner.push_one(patient_update(patient, {{"name", "Amal S."}}));
  text = ws.read(5s);
  ASSERT_TRUE(text);
  // The first message read after the empty batch names event 3, so the empty batch announced
  // nothing.
  EXPECT_EQ(Json::parse(*text)["resourceId"], "3");
}

}  // namespace
}  // namespace n6::test
