// The patients calls over real HTTP: validation, paging and search, the patient scope,
// idempotent creates, the delete rules, the change log, and the dental sync kinds of patients
// writing the same table.
#include <gtest/gtest.h>

#include "sync/synced_area_suite.hpp"

namespace n6::test {
namespace {

// Clinic::call appends its path to this base, so "" is the collection, "/id" an item, and "?..." a
// query on the list.
constexpr const char* kPatients = "/api/v1/tenant/dental/patients";

// A member of the demo clinic calling the patients endpoints.
struct Clinic {
  // Held by reference, so a Clinic must not outlive the TestService it calls.
  TestService& svc;
  Session session;
  std::string tenant;

  // A null body is sent as an empty string rather than as "null", which is what GET and DELETE
  // calls rely on.
  Response call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    return svc.call(method, kPatients + path, session.headers(tenant), body.is_null() ? "" : body.dump());
  }
  // A failed create is recorded by the EXPECT, and the "patient" object of whatever answer came
  // back is still returned.
  Json create(const Json& body) {
    auto r = call("POST", "", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["patient"];
  }
  Json list(const std::string& query) {
    auto r = call("GET", query);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  }
  // The names come back in the list's order, so comparisons also check ordering.
  std::vector<std::string> names(const std::string& query) {
    std::vector<std::string> out;
    const Json answer = list(query);
    for (const auto& p : answer["patients"]) out.push_back(p["name"].get<std::string>());
    return out;
  }
};

// Name and age are the only fields a create requires, as the "no name" and "no age" cases at 500
// show.
Json patient(const std::string& name, int age = 30) {
  return {{"name", name}, {"age", age}};
}

// Keeps ASCII letters, digits, '-' and '.' and percent-encodes every other byte. So '%' becomes
// "%25" and '_' becomes "%5F", and both reach the server as plain characters. The cast to unsigned
// char keeps std::isalnum defined for bytes above 127.
std::string url_encode(const std::string& text) {
  std::string out;
  char buf[4];
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Each refused body has exactly one fault, and the first fieldErrors entry must name that field
// with that message.
TEST(Patients, CreateValidatesEveryFieldAndAnswersTheDetail) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  struct Case {
    const char* what;
    Json body;
    const char* field;
    const char* message;
  };
  // 256 characters, one more than the 255 the name allows.
  const std::string long_name(256, 'a');
  const std::vector<Case> refused = {
      {"no name", {{"age", 3}}, "name", "Name is required"},
      {"blank name", {{"name", "   "}, {"age", 3}}, "name", "Name is required"},
      {"long name", {{"name", long_name}, {"age", 3}}, "name", "Name must be at most 255 characters"},
      {"no age", {{"name", "A"}}, "age", "Age is required"},
      {"age 151", patient("A", 151), "age", "Age must be a whole number from 0 to 150"},
      {"age text", {{"name", "A"}, {"age", "ten"}}, "age", "Age must be a whole number from 0 to 150"},
      {"phone letters",
       {{"name", "A"}, {"age", 3}, {"phone", "05a9"}},
       "phone",
       "Phone number must contain digits only"},
      {"phone 16 digits",
       {{"name", "A"}, {"age", 3}, {"phone", "1234567890123456"}},
       "phone",
       "Phone number must contain at most 15 digits"},
      {"phone of 2",
       {{"name", "A"}, {"age", 3}, {"phone", "05"}},
       "phone",
       "Phone number must be at least 3 characters"},
      {"gender",
       {{"name", "A"}, {"age", 3}, {"gender", "other"}},
       "gender",
       "Gender must be male, female or unspecified"},
      {"condition too long",
       {{"name", "A"}, {"age", 3}, {"conditions", {std::string(121, 'c')}}},
       "conditions",
       "Each condition must be 1 to 120 characters"},
      {"description",
       {{"name", "A"}, {"age", 3}, {"description", std::string(10001, 'd')}},
       "description",
       "Description must be at most 10000 characters"},
      {"id", {{"name", "A"}, {"age", 3}, {"id", "not-a-uuid"}}, "id", "id must be a UUID"},
  };
  // ASSERT stops at the first case not answered 400, so later checks do not run on an unexpected
  // success.
  for (const auto& c : refused) {
    auto r = owner.call("POST", "", c.body);
    ASSERT_EQ(r.status, 400) << c.what << ": " << r.body;
    auto body = r.json();
    EXPECT_EQ(body["code"], "VALIDATION_ERROR") << c.what;
    EXPECT_EQ(body["fieldErrors"][0]["field"], c.field) << c.what;
    EXPECT_EQ(body["fieldErrors"][0]["message"], c.message) << c.what;
  }
  // A total of 0 shows that no refused create left a row behind.
  EXPECT_EQ(owner.list("")["total"], 0);

  // Arabic-Indic digits in age and phone, conditions normalised, a body's tenantId ignored.
  auto created = owner.create({{"name", " ليلى أحمد "},
                               {"age", "٤٢"},
                               {"phone", "٠٥٩٩١٢٣٤٥٦"},
                               {"gender", "female"},
                               {"conditions", {"  Diabetes   type 2 ", "diabetes TYPE 2", "Asthma"}},
                               {"tenantId", svc.demo().store_tenant_id}});
  // Surrounding spaces are trimmed from the name.
  EXPECT_EQ(created["name"], "ليلى أحمد");
  // The Arabic-Indic "٤٢" is accepted as the age and answered as the number 42.
  EXPECT_EQ(created["age"], 42);
  EXPECT_EQ(created["phone"], "0599123456");
  EXPECT_EQ(created["gender"], "female");
  EXPECT_EQ(created["description"], "");
  // Spaces are trimmed and collapsed, and a second spelling that differs only in case is dropped.
  // The first spelling and the order of first appearance are kept, so three inputs give two names.
  EXPECT_EQ(created["conditionNames"], (Json{"Diabetes type 2", "Asthma"}));
  ASSERT_EQ(created["conditions"].size(), 2u);
  EXPECT_EQ(created["conditions"][0]["partyId"], created["partyId"]);
  // Each condition gets its own UUID and points back to the patient's partyId.
  EXPECT_TRUE(service::security::is_uuid(created["conditions"][0]["id"].get<std::string>()));
  auto fetched = owner.call("GET", "/" + created["partyId"].get<std::string>());
  ASSERT_EQ(fetched.status, 200) << fetched.body;
  // The detail read later is exactly the object the create answered.
  EXPECT_EQ(fetched.json()["patient"], created);
  EXPECT_EQ(owner.call("GET", "/" + new_id()).status, 404);
  // An id that is not a UUID is answered 404, the same as an unknown one, not 400.
  EXPECT_EQ(owner.call("GET", "/not-an-id").status, 404);

  // The same session under the store tenant cannot see the patient. This shows the body's tenantId
  // at 549 did not place it there.
  Clinic store{svc, owner.session, svc.demo().store_tenant_id};
  EXPECT_EQ(store.call("GET", "/" + created["partyId"].get<std::string>()).status, 404);
}

TEST(Patients, ListSearchesNamesAndPhonesLiterallyAndPages) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  owner.create({{"name", "محمد خالد"}, {"age", 50}, {"phone", "0599111222"}});
  owner.create({{"name", "Sara Levi"}, {"age", 33}, {"phone", "٠٥٦٧٧٧٨٨٨"}});
  owner.create({{"name", "100% Smile"}, {"age", 20}});
  owner.create({{"name", "under_score"}, {"age", 20}});
  owner.create({{"name", "Underxscore"}, {"age", 20}});
  owner.create({{"name", "Omar"}, {"age", 20}, {"phone", "123"}});

  // Arabic text has to be percent-encoded to travel in the query string.
  EXPECT_EQ(owner.names("?q=" + url_encode("محمد")), std::vector<std::string>{"محمد خالد"});
  EXPECT_EQ(owner.names("?q=sara"), std::vector<std::string>{"Sara Levi"});
  // Phone digits match in either script, whichever way they were typed.
  EXPECT_EQ(owner.names("?q=" + url_encode("٥٩٩١١")), std::vector<std::string>{"محمد خالد"});
  // The phone was stored from Arabic-Indic digits as "056777888", so an ASCII query finds it.
  EXPECT_EQ(owner.names("?q=056777"), std::vector<std::string>{"Sara Levi"});
  // Two stored phones start with "05". Omar's "123" and the patients with no phone do not match.
  EXPECT_EQ(owner.names("?q=05").size(), 2u);
  // LIKE wildcards are plain characters.
  EXPECT_EQ(owner.names("?q=" + url_encode("0%")), std::vector<std::string>{"100% Smile"});
  // If '_' were a wildcard, "r_s" would also match "rxs" in "Underxscore". Only "under_score"
  // comes back.
  EXPECT_EQ(owner.names("?q=" + url_encode("r_s")), std::vector<std::string>{"under_score"});
  EXPECT_TRUE(owner.names("?q=nobody").empty());

  // The total counts every matching patient (6 here), whatever the page size.
  auto first = owner.list("?limit=2");
  EXPECT_EQ(first["total"], 6);
  EXPECT_EQ(first["limit"], 2);
  EXPECT_EQ(first["offset"], 0);
  EXPECT_EQ(first["patients"].size(), 2u);
  // This list's default page size is 50.
  EXPECT_EQ(owner.list("")["limit"], 50);
  auto rest = owner.list("?limit=2&offset=4");
  EXPECT_EQ(rest["patients"].size(), 2u);
  std::set<std::string> seen;
  // Three pages of two give six distinct ids, so consecutive pages neither overlap nor skip a
  // patient.
  for (int offset = 0; offset < 6; offset += 2) {
    const Json answer = owner.list("?limit=2&offset=" + std::to_string(offset));
    for (const auto& p : answer["patients"]) seen.insert(p["partyId"].get<std::string>());
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(rest["patients"][0].size(), 6u);  // the summary's fields only

  for (const std::string& bad : std::vector<std::string>{"?limit=0", "?limit=101", "?limit=x", "?offset=-1",
                                                         "?q=" + std::string(201, 'q')}) {
    auto r = owner.call("GET", bad);
    EXPECT_EQ(r.status, 400) << bad << ": " << r.body;
    EXPECT_EQ(r.json()["code"], "VALIDATION_ERROR") << bad;
  }
  EXPECT_EQ(owner.call("GET", "?q=" + std::string(200, 'q')).status, 200);
}

TEST(Patients, UpdateTakesTheListedFieldsWithTheirRules) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  auto created =
      owner.create({{"name", "Rami"}, {"age", 40}, {"phone", "0599000111"}, {"conditions", {"Asthma"}}});
  const std::string path = "/" + created["partyId"].get<std::string>();

  struct Case {
    Json body;
    const char* message;
  };
  // On update a phone must be text: null is refused as not text, and "" counts as shorter than 3
  // characters.
  for (const auto& c : std::vector<Case>{{{{"phone", "12"}}, "Phone number must be at least 3 characters"},
                                         {{{"phone", nullptr}}, "Phone number must be text"},
                                         {{{"phone", ""}}, "Phone number must be at least 3 characters"},
                                         {{{"name", ""}}, "Name is required"},
                                         {{{"age", -1}}, "Age must be a whole number from 0 to 150"}}) {
    auto r = owner.call("PATCH", path, c.body);
    ASSERT_EQ(r.status, 400) << c.body.dump() << ": " << r.body;
    EXPECT_EQ(r.json()["message"], c.message) << c.body.dump();
  }

  // partyId and createdAt in the body are ignored (649–650). Age is absent and keeps 40. "٠٥٩٩"
  // becomes "0599", four digits, which meets the 3-character minimum. A null gender is accepted
  // here, unlike a null phone.
  auto r = owner.call("PATCH", path,
                      {{"name", "Rami K."},
                       {"phone", "٠٥٩٩"},
                       {"gender", nullptr},
                       {"conditions", {"Allergy"}},
                       {"partyId", new_id()},
                       {"createdAt", "2000-01-01T00:00:00.000Z"}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto updated = r.json()["patient"];
  EXPECT_EQ(updated["name"], "Rami K.");
  EXPECT_EQ(updated["phone"], "0599");
  EXPECT_EQ(updated["age"], 40);
  // The condition list is replaced, not merged, so Asthma is gone.
  EXPECT_EQ(updated["conditionNames"], Json{"Allergy"});
  EXPECT_EQ(updated["partyId"], created["partyId"]);
  EXPECT_EQ(updated["createdAt"], created["createdAt"]);
  EXPECT_EQ(owner.call("GET", path).json()["patient"], updated);
  EXPECT_EQ(owner.call("PATCH", "/" + new_id(), {{"name", "x"}}).status, 404);
}

TEST(Patients, DeleteIsRefusedWithHistoryAndCancelsOpenAppointments) {
  TestService svc;
  SyncClient desk(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Clinic owner{svc, desk.session(), desk.tenant()};
  auto in_chair = owner.create(patient("In chair"))["partyId"].get<std::string>();
  auto treated = owner.create(patient("Treated"))["partyId"].get<std::string>();
  auto paid = owner.create(patient("Paid"))["partyId"].get<std::string>();
  auto leaving = owner.create(patient("Leaving"))["partyId"].get<std::string>();
  const std::string visit = new_id();
  // Each of the first three patients gets one kind of history: a visit in progress, a treatment,
  // or a payment. "leaving" gets only a completed visit, which must not block its delete.
  std::vector<Op> history = {
      {"dental.visit.start",
       {{"visitId", visit}, {"body", {{"patientPartyId", in_chair}, {"status", "in_progress"}}}}},
      {"dental.treatment.create", {{"treatmentId", new_id()}, {"body", {{"partyId", treated}}}}},
      {"dental.patient_payment.create", {{"paymentId", new_id()}, {"body", {{"partyId", paid}}}}},
      // Visits of others, and a finished one, do not hold a patient back.
      {"dental.visit.start",
       {{"visitId", new_id()}, {"body", {{"patientPartyId", leaving}, {"status", "completed"}}}}},
  };
  std::map<std::string, std::string> appointments;  // id → status
  // One appointment for each status, so that 706 can check which statuses a delete cancels.
  for (const char* status : {"scheduled", "confirmed", "arrived", "completed", "no_show"}) {
    const std::string id = new_id();
    appointments[id] = status;
    history.push_back({"dental.appointment.create",
                       {{"body", {{"id", id}, {"patientPartyId", leaving}, {"status", status}}}}});
  }
  // An open appointment of another patient, which must come through the delete unchanged (709).
  const std::string others = new_id();
  history.push_back({"dental.appointment.create",
                     {{"body", {{"id", others}, {"patientPartyId", paid}, {"status", "scheduled"}}}}});
  // Kept in a variable: a range over a member of a temporary outlives the temporary.
  const auto pushed = desk.push(history);
  for (const auto& result : pushed["results"]) ASSERT_EQ(result["outcome"], "accepted") << result.dump();

  struct Case {
    std::string id;
    const char* code;
  };
  // A visit in progress has its own code, while a treatment or a payment gives
  // PATIENT_HAS_HISTORY. A refused patient can still be read afterwards.
  for (const auto& c : std::vector<Case>{{in_chair, "DENTAL_VISIT_IN_PROGRESS"},
                                         {treated, "PATIENT_HAS_HISTORY"},
                                         {paid, "PATIENT_HAS_HISTORY"}}) {
    auto r = owner.call("DELETE", "/" + c.id);
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_EQ(r.json()["code"], c.code);
    EXPECT_EQ(owner.call("GET", "/" + c.id).status, 200);
  }

  // Snapshot of the other patient's appointment before the delete, for the comparison at 709.
  const auto before = desk.entity("appointment", others)->document;
  auto r = owner.call("DELETE", "/" + leaving);
  EXPECT_EQ(r.status, 204) << r.body;
  EXPECT_EQ(owner.call("GET", "/" + leaving).status, 404);
  // Deleting again gives 404, not a second 204.
  EXPECT_EQ(owner.call("DELETE", "/" + leaving).status, 404);
  for (const auto& [id, status] : appointments) {
    // Scheduled, confirmed and arrived become cancelled. Completed and no_show keep their status.
    const bool open = status == "scheduled" || status == "confirmed" || status == "arrived";
    EXPECT_EQ(desk.entity("appointment", id)->document["status"], open ? "cancelled" : status) << status;
  }
  EXPECT_EQ(desk.entity("appointment", others)->document, before);
  // Four created minus the one deleted leaves 3.
  EXPECT_EQ(owner.list("")["total"], 3);

  // A pushed delete meets the same rules.
  auto refused = desk.push_one({"dental.patient.delete", {{"partyId", in_chair}}});
  // A pushed delete is rejected with the same code as the online call.
  EXPECT_EQ(refused["outcome"], "rejected");
  EXPECT_EQ(refused["code"], "DENTAL_VISIT_IN_PROGRESS");
  EXPECT_EQ(owner.call("GET", "/" + in_chair).status, 200);
}

TEST(Patients, ChangesGoToTheChangeLogAndAreAnnounced) {
  TestService svc;
  SyncClient desk(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Clinic owner{svc, desk.session(), desk.tenant()};
  // The realtime socket authenticates with the session cookie for this tenant.
  WsConnection ws(svc.endpoint(), "/api/realtime?tenantId=" + desk.tenant(),
                  {{"Cookie", desk.session().cookie_header()}});
  // Waits until the server holds the connection, so that the first announcement is not sent before
  // anyone listens.
  wait_for_connections(svc.app(), desk.tenant(), 1);

  const std::string id = owner.create(patient("Logged"))["partyId"].get<std::string>();
  ASSERT_EQ(owner.call("PATCH", "/" + id, {{"age", 31}}).status, 200);
  const std::string appointment = new_id();
  ASSERT_EQ(
      desk.push_one(
          {"dental.appointment.create",
           {{"body", {{"id", appointment}, {"patientPartyId", id}, {"status", "scheduled"}}}}})["outcome"],
      "accepted");
  ASSERT_EQ(owner.call("DELETE", "/" + id).status, 204);

  auto events = service::sync::Repository(svc.app().database()).changes_after(desk.scope(), 0, 100);
  // Five events in this order: the create (0), the age patch (1), the pushed appointment (2), the
  // patient delete (3), and the cancellation of the scheduled appointment that the delete caused
  // (4).
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].entity_type, "patient");
  EXPECT_EQ(events[0].action, "upsert");
  // The patch logs only the field it changed.
  EXPECT_EQ(events[1].changed_fields, std::vector<std::string>{"age"});
  EXPECT_EQ(events[3].entity_id, id);
  EXPECT_EQ(events[3].action, "delete");
  // The delete's cancellation is logged after the patient's own delete event.
  EXPECT_EQ(events[4].entity_id, appointment);
  EXPECT_EQ(events[4].changed_fields, std::vector<std::string>{"status"});

  // Every change is announced with the latest event id; the delete's announcement names the last.
  std::optional<Json> last;
  // Four calls produce four announcements. The fourth carries the id of event 4, so the delete and
  // the cancellation it causes are announced together.
  for (int i = 0; i < 4; ++i) {
    auto message = ws.read(std::chrono::seconds(5));
    ASSERT_TRUE(message) << "announcement " << i;
    last = Json::parse(*message);
    EXPECT_EQ(last->value("resourceType", ""), "dental_changes") << *message;
  }
  EXPECT_EQ(last->value("resourceId", ""), std::to_string(events.back().event_id));

  // A replica pulls the online changes like pushed ones.
  auto pulled = desk.post("/tenant/sync/dental/pull", {{"deviceId", desk.device()}, {"cursor", "0"}}).json();
  ASSERT_EQ(pulled["changes"].size(), 2u) << pulled.dump();
  EXPECT_EQ(pulled["changes"][0]["entityId"], id);
  EXPECT_EQ(pulled["changes"][0]["op"], "delete");
}

TEST(Patients, PermissionsAndTheOwnPatientScopeHoldOnEveryCall) {
  TestService svc;
  const std::string tenant = svc.demo().dental_tenant_id;
  Clinic owner{svc, svc.sign_in_owner(), tenant};
  // The cashier role gets patient read and manage plus sync rights, limited to patients it created
  // ("own").
  set_role_permissions(svc, tenant, "cashier", {"party:read", "party:manage", "sync:read", "sync:write"});
  set_patient_scope(svc, tenant, "cashier", "own");
  SyncClient cashier_desk(svc, svc.sign_in_employee(), tenant);
  Clinic cashier{svc, cashier_desk.session(), tenant};

  auto others = owner.create(patient("Owner's patient"))["partyId"].get<std::string>();
  auto own = cashier.create(patient("Cashier's patient"))["partyId"].get<std::string>();
  const std::string pushed = new_id();
  ASSERT_EQ(
      cashier_desk.push_one(patient_create(pushed, {{"name", "Pushed by cashier"}, {"age", 9}}))["outcome"],
      "accepted");

  // The cashier sees its online create and its pushed create, and not the owner's patient, while
  // the owner sees all three.
  EXPECT_EQ(cashier.names(""), (std::vector<std::string>{"Cashier's patient", "Pushed by cashier"}));
  EXPECT_EQ(owner.list("")["total"], 3);
  // Another member's patient answers 404 to a reader whose scope is "own", not 403, for reads,
  // edits and deletes alike.
  EXPECT_EQ(cashier.call("GET", "/" + others).status, 404);
  EXPECT_EQ(cashier.call("PATCH", "/" + others, {{"name", "x"}}).status, 404);
  EXPECT_EQ(cashier.call("DELETE", "/" + others).status, 404);
  EXPECT_EQ(cashier.call("GET", "/" + own).status, 200);
  EXPECT_EQ(cashier.call("GET", "/" + pushed).status, 200);

  // party:manage does not give reads, nor party:read changes.
  set_role_permissions(svc, tenant, "cashier", {"party:manage"});
  EXPECT_EQ(cashier.call("GET", "").status, 403);
  EXPECT_EQ(cashier.call("POST", "", patient("x")).status, 201);
  // With read alone the cashier can list but cannot create, edit or delete, even its own patient.
  set_role_permissions(svc, tenant, "cashier", {"party:read"});
  EXPECT_EQ(cashier.call("POST", "", patient("y")).status, 403);
  EXPECT_EQ(cashier.call("PATCH", "/" + own, {{"name", "z"}}).status, 403);
  EXPECT_EQ(cashier.call("DELETE", "/" + own).status, 403);
}

TEST(Patients, PushedPatientKindsWriteThePatientsTable) {
  TestService svc;
  SyncClient desk(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Clinic owner{svc, desk.session(), desk.tenant()};
  const std::string id = new_id();
  // customNote is not a patient field the online calls take, yet it stays in the replica's
  // document (820).
  ASSERT_EQ(desk.push_one(patient_create(id, {{"name", "Pushed"},
                                              {"age", 7},
                                              {"phone", "٠٥٩٩٨"},
                                              {"conditions", {"Asthma"}},
                                              {"customNote", "kept"}}))["outcome"],
            "accepted");
  // The ASCII query "05998" finds the phone that was pushed in Arabic-Indic digits.
  auto listed = owner.list("?q=05998")["patients"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["partyId"], id);
  EXPECT_EQ(listed[0]["conditionNames"], Json{"Asthma"});

  // An online edit is newer than the device's stamps; a later device edit wins field by field.
  ASSERT_EQ(owner.call("PATCH", "/" + id, {{"name", "Edited online"}}).status, 200);
  ASSERT_EQ(desk.push_one(patient_update(id, {{"age", 8}}))["outcome"], "accepted");
  auto detail = owner.call("GET", "/" + id).json()["patient"];
  EXPECT_EQ(detail["name"], "Edited online");
  EXPECT_EQ(detail["age"], 8);
  EXPECT_EQ(desk.entity("patient", id)->document["customNote"], "kept");

  // The replica's row of a patient made online has the same shape as a pushed one.
  auto online =
      owner.create({{"name", "Online"}, {"age", 3}, {"phone", "123"}})["partyId"].get<std::string>();
  // Bootstrap rows for patients carry id equal to partyId, a string createdAt and a name, whether
  // the patient was created online or pushed.
  auto page =
      desk.post("/tenant/sync/dental/bootstrap", {{"deviceId", desk.device()}, {"entity", "patient"}}).json();
  ASSERT_EQ(page["rows"].size(), 2u) << page.dump();
  for (const auto& row : page["rows"]) {
    EXPECT_EQ(row["id"], row["partyId"]);
    EXPECT_TRUE(row["createdAt"].is_string());
    EXPECT_TRUE(row.contains("name"));
  }
  auto status =
      svc.call("GET", "/api/v1/tenant/sync/dental/status", desk.session().headers(desk.tenant())).json();
  // Two patients before the pushed delete at 837.
  EXPECT_EQ(status["entityCounts"]["patient"], 2);

  // A patient created online can be deleted by a push.
  ASSERT_EQ(desk.push_one({"dental.patient.delete", {{"partyId", online}}})["outcome"], "accepted");
  EXPECT_EQ(owner.call("GET", "/" + online).status, 404);
  // Creating an id that already exists is answered "conflicted" with ENTITY_EXISTS, not "accepted"
  // or "rejected".
  auto twice = desk.push_one(patient_create(id, {{"name", "again"}}));
  EXPECT_EQ(twice["outcome"], "conflicted");
  EXPECT_EQ(twice["code"], "ENTITY_EXISTS");
}

TEST(Patients, APushedPatientIsReadLikeAnOnlineOne) {
  TestService svc;
  SyncClient desk(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Clinic owner{svc, desk.session(), desk.tenant()};
  const std::string kept = owner.create(patient("Kept", 40))["partyId"].get<std::string>();
  struct Case {
    const char* what;
    Json body;
  };
  // The pushed refusal carries the online answer's code, and names each field the online answer
  // names, with its message.
  const auto expect_same_refusal = [&](const char* what, const Response& online, const Json& pushed) {
    // Each case is sent once online and once as a push, and the two refusals are compared.
    ASSERT_EQ(online.status, 400) << what << ": " << online.body;
    EXPECT_EQ(pushed["outcome"], "rejected") << what << ": " << pushed.dump();
    const Json answer = online.json();  // kept: a range over a member of a temporary outlives it
    EXPECT_EQ(pushed["code"], answer["code"]) << what;
    std::string fields;
    for (const auto& field : answer["fieldErrors"])
      fields += (fields.empty() ? "" : "; ") + field["field"].get<std::string>() + ": " +
                field["message"].get<std::string>();
    // At least one field error is required, so an empty reason cannot match an empty expectation.
    ASSERT_FALSE(fields.empty()) << what << ": " << online.body;
    EXPECT_EQ(pushed["reason"], fields) << what;
  };
  for (const auto& c : std::vector<Case>{
           {"blank name", {{"name", "   "}, {"age", 3}}},
           {"age 151", patient("A", 151)},
           {"phone letters", {{"name", "A"}, {"age", 3}, {"phone", "05a9"}}},
           {"gender", {{"name", "A"}, {"age", 3}, {"gender", "other"}}},
           {"condition too long", {{"name", "A"}, {"age", 3}, {"conditions", {std::string(121, 'c')}}}},
           {"description", {{"name", "A"}, {"age", 3}, {"description", std::string(10001, 'd')}}},
           {"name of 10,000", patient(std::string(10000, 'n'), 3)},
           {"name of 10,000 Arabic letters", patient([] {
              std::string name;
              for (int i = 0; i < 10000; ++i) name += "\u0646";
              return name;
            }())},
           {"age -5", patient("A", -5)},
           {"age as words", {{"name", "A"}, {"age", "five"}}},
           {"phone not a phone", {{"name", "A"}, {"age", 3}, {"phone", "not a phone!!"}}},
           {"gender robot", {{"name", "A"}, {"age", 3}, {"gender", "robot"}}},
           {"every field at once",
            {{"name", std::string(10000, 'n')},
             {"age", -5},
             {"phone", "not a phone!!"},
             {"gender", "robot"}}},
       })
    expect_same_refusal(c.what, owner.call("POST", "", c.body),
                        desk.push_one(patient_create(new_id(), c.body)));
  // Update cases, including conditions given as a string instead of an array, and a name given as
  // a number.
  for (const auto& c : std::vector<Case>{{"phone of 2", {{"phone", "12"}}},
                                         {"empty name", {{"name", ""}}},
                                         {"age -1", {{"age", -1}}},
                                         {"conditions", {{"conditions", "Asthma"}}},
                                         {"name as a number", {{"name", 12345}}},
                                         {"name of 10,000", {{"name", std::string(10000, 'n')}}},
                                         {"gender robot", {{"gender", "robot"}}},
                                         {"phone not a phone", {{"phone", "not a phone!!"}}}})
    expect_same_refusal(c.what, owner.call("PATCH", "/" + kept, c.body),
                        desk.push_one(patient_update(kept, c.body)));
  // One patient remains with its name unchanged, so no refused push created or edited anything.
  EXPECT_EQ(owner.list("")["total"], 1);
  EXPECT_EQ(owner.call("GET", "/" + kept).json()["patient"]["name"], "Kept");

  // What an older client's outbox holds still applies: a create without the fields the online
  // form requires, with a field the service does not take; digits are normalised as online.
  const std::string older = new_id();
  // There is no age, which an online create requires, and a partyId field. The push is still
  // accepted.
  auto accepted =
      desk.push_one(patient_create(older, {{"name", " Older "}, {"phone", "٠٥٩٩"}, {"partyId", older}}));
  ASSERT_EQ(accepted["outcome"], "accepted") << accepted.dump();
  // The stored document has the trimmed name and normalised phone, and keeps the extra partyId
  // next to id.
  EXPECT_EQ(desk.entity("patient", older)->document,
            (Json{{"id", older}, {"name", "Older"}, {"phone", "0599"}, {"partyId", older}}));
}

// Patients on the suite every synced area passes.
class PatientsArea {
 public:
  static constexpr AreaNames kNames{"patient", "name", "age", "partyId", "patient"};

  // desk_ is held by reference, and clinic_ calls with the desk's own session and tenant.
  PatientsArea(TestService& svc, SyncClient& desk)
      : desk_(desk), clinic_{svc, desk.session(), desk.tenant()} {}

  // A valid create body that varies with n, so each n gives a distinct patient.
  Json body(int n) const {
    return {{"name", "Patient " + std::to_string(n)}, {"age", 20 + n}, {"phone", "0599"}};
  }
  // A name value and an age value per n: for n = 2, "Name 2" and 42.
  Json value_a(int n) const { return "Name " + std::to_string(n); }
  Json value_b(int n) const { return 40 + n; }

  // The id goes into the body, so the online create uses the caller's id.
  Response create_online(const std::string& id, Json body) {
    body["id"] = id;
    return clinic_.call("POST", "", body);
  }
  // One online create of the same id with a different name.
  std::vector<Response> rival_creates(const std::string& id, Json body) {
    body["name"] = "Someone else";
    return {create_online(id, body)};
  }
  // Any status other than 200 counts as absent.
  std::optional<Json> fetch_online(const std::string& id) {
    auto r = clinic_.call("GET", "/" + id);
    if (r.status != 200) return std::nullopt;
    return r.json()["patient"];
  }
  // hlc_ms is passed through unchanged, so callers can set or omit the device stamp.
  Op push_create(const std::string& id, const Json& body, std::optional<std::int64_t> hlc_ms) const {
    return patient_create(id, body, hlc_ms);
  }
  Op push_update(const std::string& id, const Json& fields, std::optional<std::int64_t> hlc_ms) const {
    return patient_update(id, fields, hlc_ms);
  }
  Op push_delete(const std::string& id) const { return {"dental.patient.delete", {{"partyId", id}}}; }
  // A visit in progress holds the patient back.
  RefusedDelete refuse_delete(const std::string& id) {
    const Op visit{"dental.visit.start",
                   {{"visitId", new_id()}, {"body", {{"patientPartyId", id}, {"status", "in_progress"}}}}};
    EXPECT_EQ(desk_.push_one(visit)["outcome"], "accepted");
    return {clinic_.call("DELETE", "/" + id), desk_.push_one(push_delete(id)), 409,
            "DENTAL_VISIT_IN_PROGRESS", "DENTAL_VISIT_IN_PROGRESS"};
  }

 private:
  // A reference: the SyncClient must outlive this object.
  SyncClient& desk_;
  Clinic clinic_;
};

// Runs every test of SyncedAreaSuite against PatientsArea, under the prefix "Patients".
INSTANTIATE_TYPED_TEST_SUITE_P(Patients, SyncedAreaSuite, PatientsArea);

}  // namespace
}  // namespace n6::test
