// The migration step that moves an area's rows out of the generic documents: a database made
// before the patients' and tooth notes' tables holds their rows as documents; the step moves
// them (clocks, tombstones, creator and all) once, leaves other types and rows the table holds
// already alone, and a second run changes nothing.
#include <gtest/gtest.h>

#include "patients/patients_repository.hpp"
#include "sync/sync_client.hpp"

namespace n6::test {
namespace {

// One row as the generic table holds it: its type, id and JSON body, plus a deletion time when the
// row is a tombstone.
struct Document {
  std::string type;
  std::string id;
  Json document;
  std::optional<std::int64_t> deleted_at = std::nullopt;
};

// Writes the row with plain SQL: each top-level field gets a stamp at physical 1,700,000,000,000
// with counter 0, device "device" and the given operation id; the row is created and last updated
// by that operation, created at 1,700,000,000,000 and updated 100,000 ms later.
void insert_document(TestService& svc, const std::string& tenant, const Document& d,
                     const std::string& operation_id) {
  Json clocks = Json::object();
  // One clock per top-level field, so the five-field patient below must end with five clocks after
  // the move.
  for (const auto& [field, value] : d.document.items())
    clocks[field] = hlc_stamp(1'700'000'000'000, 0, "device", operation_id);
  auto conn = svc.app().database().acquire();
  conn->prepare(
          "INSERT INTO sync_entities (tenant_id, entity_type, entity_id, natural_key, document, "
          "field_clocks, "
          "deleted_at, created_by_operation_id, updated_by_operation_id, created_at, updated_at) "
          "VALUES (?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(tenant, d.type, d.id, d.document.dump(), clocks.dump(), d.deleted_at, operation_id,
                operation_id, std::int64_t{1'700'000'000'000}, std::int64_t{1'700'000'100'000})
      .run();
}

// Counts the rows of one type left in the generic table across all tenants; zero means the move
// emptied it of that type.
std::int64_t documents_of(TestService& svc, const std::string& type) {
  auto conn = svc.app().database().acquire();
  auto stmt = conn->prepare("SELECT COUNT(*) FROM sync_entities WHERE entity_type = ?");
  stmt.bind(1, type);
  stmt.step();
  return stmt.int64(0);
}

// Runs the move steps again, as on a database that had not had them.
int run_move_steps(TestService& svc) {
  auto& db = svc.app().database();
  // Removing step 2 of both areas from schema_steps makes the migrator treat those steps as not
  // yet applied; the tests expect apply to report 2, one step per area.
  db.acquire()
      ->prepare("DELETE FROM schema_steps WHERE area IN ('patients', 'tooth_notes') AND step = 2")
      .run();
  return svc.app().migrations().apply(db, svc.app().now());
}

TEST(DocumentMove, MovesThePatientsAndToothNotesAnOlderDatabaseHeldAsDocuments) {
  TestService svc;
  SyncClient desk(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  const std::string tenant = desk.tenant();
  const auto headers = desk.session().headers(tenant);
  const std::string patient = new_id(), gone = new_id(), note = new_id(), appointment = new_id();
  // Created online first, so its row already sits in the patients table; a stale document with the
  // same id is inserted below and must not replace it.
  auto online =
      svc.call("POST", "/api/v1/tenant/dental/patients", headers, R"({"name": "Online", "age": 5})");
  ASSERT_EQ(online.status, 201) << online.body;
  const std::string held = online.json()["patient"]["partyId"];

  // The creating operation, as the push recorded it: the moved rows count as its user's.
  const std::string operation = new_id();
  service::sync::OperationRecord record;
  // The same new id serves as both idempotency key and operation id, and is the operation id every
  // inserted row names as its creator.
  record.idempotency_key = record.operation_id = operation;
  record.kind = "dental.patient.create";
  record.device_id = desk.device();
  record.outcome = "accepted";
  service::sync::Repository(svc.app().database())
      .record_operation(service::TrustedScope::of(tenant, desk.session().user_id), record, svc.app().now());
  // A live patient with an extra "custom" field, a patient deleted at 1,700,000,050,000, a stale
  // copy of the online patient, a tooth note on the first patient, and an appointment, a type
  // these steps do not move.
  const std::vector<Document> documents = {
      {"patient",
       patient,
       {{"id", patient}, {"name", "Moved"}, {"age", 30}, {"phone", "0599"}, {"custom", "kept"}}},
      {"patient", gone, {{"id", gone}, {"name", "Gone"}}, 1'700'000'050'000},
      {"patient", held, {{"id", held}, {"name", "Stale document"}}},
      {"tooth_note", note, {{"partyId", patient}, {"noteText", "Moved note"}, {"toothNumbers", {11, 21}}}},
      {"appointment", appointment, {{"patientPartyId", patient}, {"status", "scheduled"}}},
  };
  for (const auto& d : documents) insert_document(svc, tenant, d, operation);

  EXPECT_EQ(run_move_steps(svc), 2);
  // The checks run after the move and again after a second run of the steps, which must leave
  // every result the same.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "moved" : "moved again");
    EXPECT_EQ(documents_of(svc, "patient"), 0);
    EXPECT_EQ(documents_of(svc, "tooth_note"), 0);
    // The appointment is not one of the moved types, so its single document stays.
    EXPECT_EQ(documents_of(svc, "appointment"), 1);

    auto moved = svc.call("GET", "/api/v1/tenant/dental/patients/" + patient, headers);
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(moved.json()["patient"]["name"], "Moved");
    EXPECT_EQ(moved.json()["patient"]["age"], 30);
    // createdAt comes from the inserted created_at, not from the time of the move.
    EXPECT_EQ(moved.json()["patient"]["createdAt"], service::iso_time(1'700'000'000'000));
    auto row = desk.entity("patient", patient);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->document["custom"], "kept");
    // The creating user comes from the recorded operation, because the inserted row names only an
    // operation id.
    EXPECT_EQ(row->created_by_user_id, desk.session().user_id);
    EXPECT_EQ(row->created_by_operation_id, operation);
    EXPECT_EQ(row->field_clocks.size(), 5u);
    EXPECT_EQ(desk.entity("patient", gone)->deleted_at, 1'700'000'050'000);
    EXPECT_EQ(svc.call("GET", "/api/v1/tenant/dental/patients/" + gone, headers).status, 404);
    // The online row wins: the stale document is gone from the generic table and did not overwrite
    // the name.
    EXPECT_EQ(svc.call("GET", "/api/v1/tenant/dental/patients/" + held, headers).json()["patient"]["name"],
              "Online");

    auto notes = svc.call("GET", "/api/v1/tenant/dental/patients/" + patient + "/tooth-notes", headers);
    ASSERT_EQ(notes.status, 200) << notes.body;
    ASSERT_EQ(notes.json()["notes"].size(), 1u);
    EXPECT_EQ(notes.json()["notes"][0]["id"], note);
    EXPECT_EQ(notes.json()["notes"][0]["toothNumbers"], (Json{11, 21}));
    // A field the document never had comes back as null.
    EXPECT_EQ(notes.json()["notes"][0]["manualOffsetX"], nullptr);
    auto status = svc.call("GET", "/api/v1/tenant/sync/dental/status", headers).json();
    // Two patients: the moved one and the online one; the tombstone is not counted.
    EXPECT_EQ(status["entityCounts"]["patient"], 2);
    EXPECT_EQ(status["entityCounts"]["tooth_note"], 1);
    if (round == 0) {
      // The second run applies the two steps again and must change nothing that round 1 checks.
      EXPECT_EQ(run_move_steps(svc), 2);
    }
  }
}

}  // namespace
}  // namespace n6::test
