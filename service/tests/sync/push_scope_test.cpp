// Pushed changes under the patient scope "own", over real HTTP: every pushed kind that names a
// patient, on the member's own patient, on another member's patient, and moving a row onto or
// off the member's patient; and what pulls tell a member of a row moved between patients.
#include <gtest/gtest.h>

#include <set>

#include "sync/sync_client.hpp"

namespace n6::test {
namespace {

// The demo clinic's owner (every patient) and its cashier, whose role sees only the patients it
// created, both with the permissions of the kinds below.
struct ScopedClinic {
  // Members are set up in declaration order: the service, then the tenant, the owner, and last the
  // cashier, whose lambda changes the cashier role's permissions and patient scope before that
  // employee signs in; moving the cashier above svc or tenant would use them before they exist.
  TestService svc;
  std::string tenant = svc.demo().dental_tenant_id;
  SyncClient owner{svc, svc.sign_in_owner(), tenant};
  SyncClient cashier = [this] {
    set_role_permissions(
        svc, tenant, "cashier",
        {"party:read", "party:manage", "sale:write", "upload:write", "sync:read", "sync:write"});
    set_patient_scope(svc, tenant, "cashier", "own");
    return SyncClient(svc, svc.sign_in_employee(), tenant);
  }();

  // Pushes a patient create through the given member, requires it to be accepted and returns the
  // new id; under the scope "own" this makes the patient one the member created.
  std::string add_patient(SyncClient& by, const std::string& name) {
    const std::string id = new_id();
    EXPECT_EQ(by.push_one(patient_create(id, {{"name", name}, {"age", 30}}))["outcome"], "accepted");
    return id;
  }
};

// Each builder returns a kind and payload; the patient is named by partyId in the payload or, for
// appointments, by patientPartyId inside the body, so the cases reach both places a patient can be
// named.
Op appointment_create(const std::string& id, const std::string& patient) {
  return {"dental.appointment.create",
          {{"body", {{"id", id}, {"patientPartyId", patient}, {"status", "scheduled"}, {"notes", "first"}}}}};
}
Op appointment_update(const std::string& id, const Json& body) {
  return {"dental.appointment.update", {{"appointmentId", id}, {"body", body}}};
}
Op payment_create(const std::string& id, const std::string& patient) {
  return {"dental.patient_payment.create",
          {{"partyId", patient}, {"paymentId", id}, {"body", {{"amount", "100.00"}}}}};
}
Op note_upsert(const std::string& patient, const Json& body) {
  return {"dental.tooth_note.upsert", {{"partyId", patient}, {"body", body}}};
}
Op note_create(const std::string& id, const std::string& patient) {
  return note_upsert(patient, {{"id", id}, {"toothNumbers", {11}}, {"noteText", "first"}});
}
Op file_create(const std::string& id, const std::string& patient) {
  return {"dental.patient_file.create",
          {{"partyId", patient}, {"fileId", id}, {"body", {{"name", "x.png"}}}}};
}

TEST(PushScope, EachPushedKindReachesOnlyTheMembersOwnPatients) {
  ScopedClinic clinic;
  auto& owner = clinic.owner;
  auto& cashier = clinic.cashier;
  const std::string theirs = clinic.add_patient(owner, "Owner's patient");
  const std::string mine = clinic.add_patient(cashier, "Cashier's patient");
  const std::string their_appointment = new_id(), my_appointment = new_id(), their_payment = new_id(),
                    their_note = new_id(), their_file = new_id(), my_note = new_id();
  // The owner puts an appointment, a payment, a tooth note and a file on its own patient; the
  // cashier puts an appointment and a note on its own.
  for (const auto& op : {appointment_create(their_appointment, theirs), payment_create(their_payment, theirs),
                         note_create(their_note, theirs), file_create(their_file, theirs)})
    ASSERT_EQ(owner.push_one(op)["outcome"], "accepted") << op.kind;
  for (const auto& op : {appointment_create(my_appointment, mine), note_create(my_note, mine)})
    ASSERT_EQ(cashier.push_one(op)["outcome"], "accepted") << op.kind;
  // Each of the owner's rows is recorded by type and id, and its document kept in `before`, to
  // show after the refused cases that none of them changed.
  const std::vector<std::pair<std::string, std::string>> their_rows{{"patient", theirs},
                                                                    {"appointment", their_appointment},
                                                                    {"patient_payment", their_payment},
                                                                    {"tooth_note", their_note},
                                                                    {"patient_file", their_file}};
  std::vector<Json> before;
  for (const auto& [type, id] : their_rows) before.push_back(owner.entity(type, id)->document);

  struct Case {
    const char* what;
    Op op;
    const char* refused;  // the refusal's code; nothing: applied
  };
  const char* kNotFound = "ENTITY_NOT_FOUND";
  // Most refusals read ENTITY_NOT_FOUND; tooth notes use their own codes: a new note on the
  // owner's patient reports the patient missing, while editing, deleting or reusing the owner's
  // note id, even on the cashier's own patient, reports the note missing. Moving an appointment is
  // refused in every direction that leaves the cashier's patient, including onto no patient. The
  // accepted cases at the end must still work after all the refusals before them.
  const std::vector<Case> cases{
      // Another member's patient and its rows: answered as rows that are not there.
      {"patient.update of theirs", patient_update(theirs, {{"name", "Taken"}}), kNotFound},
      {"patient.create over their id", patient_create(theirs, {{"name", "Taken"}, {"age", 3}}), kNotFound},
      {"patient.delete of theirs", {"dental.patient.delete", {{"partyId", theirs}}}, kNotFound},
      {"tooth_note.upsert of a new note on theirs", note_create(new_id(), theirs),
       "DENTAL_PATIENT_NOT_FOUND"},
      {"tooth_note.upsert editing their note", note_upsert(theirs, {{"id", their_note}, {"noteText", "x"}}),
       "DENTAL_TOOTH_NOTE_NOT_FOUND"},
      {"tooth_note.upsert over their note's id on mine", note_create(their_note, mine),
       "DENTAL_TOOTH_NOTE_NOT_FOUND"},
      {"tooth_note.delete of their note",
       {"dental.tooth_note.delete", {{"partyId", theirs}, {"noteId", their_note}}},
       "DENTAL_TOOTH_NOTE_NOT_FOUND"},
      {"appointment.create on theirs", appointment_create(new_id(), theirs), kNotFound},
      {"appointment.create over their id on mine", appointment_create(their_appointment, mine), kNotFound},
      {"appointment.update of theirs", appointment_update(their_appointment, {{"notes", "x"}}), kNotFound},
      {"appointment.status of theirs",
       {"dental.appointment.status",
        {{"appointmentId", their_appointment}, {"body", {{"status", "arrived"}}}}},
       kNotFound},
      {"appointment.update moving theirs onto mine",
       appointment_update(their_appointment, {{"patientPartyId", mine}}), kNotFound},
      {"appointment.update moving mine onto theirs",
       appointment_update(my_appointment, {{"patientPartyId", theirs}}), kNotFound},
      {"appointment.update moving mine off any patient",
       appointment_update(my_appointment, {{"patientPartyId", nullptr}}), kNotFound},
      {"patient_payment.create on theirs", payment_create(new_id(), theirs), kNotFound},
      {"patient_payment.reverse of theirs",
       {"dental.patient_payment.reverse",
        {{"partyId", theirs}, {"paymentId", their_payment}, {"body", Json::object()}}},
       kNotFound},
      {"patient_file.create on theirs", file_create(new_id(), theirs), kNotFound},
      {"patient_file.update moving theirs onto mine",
       {"dental.patient_file.update",
        {{"partyId", mine}, {"fileId", their_file}, {"body", {{"partyId", mine}}}}},
       kNotFound},
      {"patient_file.delete of theirs",
       {"dental.patient_file.delete", {{"partyId", theirs}, {"fileId", their_file}}},
       kNotFound},
      // The member's own patient and its rows.
      {"patient.update of mine", patient_update(mine, {{"name", "Renamed"}}), nullptr},
      {"tooth_note.upsert editing my note", note_upsert(mine, {{"id", my_note}, {"noteText", "y"}}), nullptr},
      {"appointment.create on mine", appointment_create(new_id(), mine), nullptr},
      {"appointment.update of mine", appointment_update(my_appointment, {{"notes", "moved later"}}), nullptr},
      {"patient_payment.create on mine", payment_create(new_id(), mine), nullptr},
      {"patient_file.create on mine", file_create(new_id(), mine), nullptr},
  };
  // Cases run in order through one client; a refusal must carry the expected code and a null
  // conflictId, so no conflict is recorded for it.
  for (const auto& c : cases) {
    const Json result = cashier.push_one(c.op);
    if (!c.refused) {
      EXPECT_EQ(result["outcome"], "accepted") << c.what << ": " << result.dump();
      continue;
    }
    EXPECT_EQ(result["outcome"], "rejected") << c.what << ": " << result.dump();
    EXPECT_EQ(result["code"], c.refused) << c.what;
    EXPECT_TRUE(result["conflictId"].is_null()) << c.what;
  }
  // After every case, each of the owner's rows still has its earlier document and is not deleted,
  // so no refused push wrote part of its change.
  for (std::size_t i = 0; i < their_rows.size(); ++i) {
    const auto& [type, id] = their_rows[i];
    auto row = owner.entity(type, id);
    ASSERT_TRUE(row) << type;
    EXPECT_EQ(row->document, before[i]) << type;
    EXPECT_FALSE(row->deleted_at) << type;
  }
  // The owner, who sees every patient, applies the same kinds to both.
  EXPECT_EQ(owner.push_one(appointment_update(my_appointment, {{"patientPartyId", theirs}}))["outcome"],
            "accepted");
  // The owner can still rename the cashier's patient after the cashier renamed it.
  EXPECT_EQ(owner.push_one(patient_update(mine, {{"name", "Owner's edit"}}))["outcome"], "accepted");
}

// A refused change tells nothing: the answer for another member's patient is the answer for a
// patient that does not exist.
TEST(PushScope, ARowOfAnotherMembersPatientIsAnsweredAsOneThatIsNotThere) {
  ScopedClinic clinic;
  const std::string theirs = clinic.add_patient(clinic.owner, "Owner's patient");
  const std::string nobody = new_id();
  const std::string appointment = new_id();
  ASSERT_EQ(clinic.owner.push_one(appointment_create(appointment, theirs))["outcome"], "accepted");
  // Pushes one change aimed at the owner's patient and one aimed at an id nobody used; the first
  // must be refused, and all five answer fields must match, so the refusal does not show that the
  // patient exists.
  const auto same = [&](const char* what, const Op& on_theirs, const Op& on_nobody) {
    Json a = clinic.cashier.push_one(on_theirs);
    Json b = clinic.cashier.push_one(on_nobody);
    EXPECT_EQ(a["outcome"], "rejected") << what << ": " << a.dump();
    for (const char* field : {"outcome", "code", "reason", "conflictState", "conflictId"})
      EXPECT_EQ(a[field], b[field]) << what << ": " << field;
  };
  same("patient update", patient_update(theirs, {{"name", "x"}}), patient_update(nobody, {{"name", "x"}}));
  // A create over the owner's patient id must answer exactly like deleting a patient that does not
  // exist.
  same("patient create", patient_create(theirs, {{"name", "x"}, {"age", 1}}),
       {"dental.patient.delete", {{"partyId", nobody}}});
  same("new tooth note", note_create(new_id(), theirs), note_create(new_id(), nobody));
  // An update of the owner's appointment must answer exactly like an update of an appointment id
  // never used.
  same("appointment update", appointment_update(appointment, {{"notes", "x"}}),
       appointment_update(new_id(), {{"notes", "x"}}));
  same("appointment create", appointment_create(new_id(), theirs), appointment_create(new_id(), nobody));
}

// Only a member who could see a row before another member moved it off that patient is told to
// drop it; a move between two patients the member never saw is not mentioned.
TEST(PushScope, APullTellsOfAMoveOnlyMembersWhoSawTheRowBefore) {
  ScopedClinic clinic;
  auto& owner = clinic.owner;
  auto& cashier = clinic.cashier;
  const std::string mine = clinic.add_patient(cashier, "Cashier's patient");
  const std::string first = clinic.add_patient(owner, "First");
  const std::string second = clinic.add_patient(owner, "Second");
  // `hidden` sits on a patient the cashier never sees, while `seen` sits on the cashier's own
  // patient.
  const std::string hidden = new_id(), seen = new_id();
  ASSERT_EQ(owner.push_one(appointment_create(hidden, first))["outcome"], "accepted");
  ASSERT_EQ(owner.push_one(appointment_create(seen, mine))["outcome"], "accepted");

  // Pulls dental changes with protocol 2 from the given cursor and returns the page, requiring
  // status 200.
  const auto pull_from = [](SyncClient& desk, const std::string& cursor) {
    auto r = desk.post("/tenant/sync/dental/pull",
                       {{"deviceId", desk.device()}, {"cursor", cursor}, {"protocol", 2}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  };
  // Keeps only appointment changes as id → op; a later change to the same id in a page replaces
  // the earlier one.
  const auto appointments = [](const Json& page) {
    std::map<std::string, std::string> out;  // id → op
    for (const auto& change : page["changes"])
      if (change["entityType"] == "appointment")
        out[change["entityId"].get<std::string>()] = change["op"].get<std::string>();
    return out;
  };
  // "w2:0" pulls from the start, and the cashier gets only the appointment on its own patient.
  const Json start = pull_from(cashier, "w2:0");
  EXPECT_EQ(appointments(start), (std::map<std::string, std::string>{{seen, "upsert"}}));
  const std::string cashier_cursor = start["nextCursor"].get<std::string>();
  // Both cursors are taken before the moves, so the next pulls from them hold only what changed
  // after.
  const std::string owner_cursor = pull_from(owner, "w2:0")["nextCursor"].get<std::string>();

  // `hidden` moves between two patients the cashier never saw, and `seen` moves off the cashier's
  // patient.
  ASSERT_EQ(owner.push_one(appointment_update(hidden, {{"patientPartyId", second}}))["outcome"], "accepted");
  ASSERT_EQ(owner.push_one(appointment_update(seen, {{"patientPartyId", first}}))["outcome"], "accepted");
  // The cashier is told to delete `seen` and is told nothing of `hidden`, while the owner sees
  // both as upserts.
  EXPECT_EQ(appointments(pull_from(cashier, cashier_cursor)),
            (std::map<std::string, std::string>{{seen, "delete"}}));
  EXPECT_EQ(appointments(pull_from(owner, owner_cursor)),
            (std::map<std::string, std::string>{{hidden, "upsert"}, {seen, "upsert"}}));
  // Moved back onto the cashier's patient, the row comes back whole.
  ASSERT_EQ(owner.push_one(appointment_update(hidden, {{"patientPartyId", mine}}))["outcome"], "accepted");
  // Pulled again from the same earlier cursor: `seen` is still a delete and `hidden`, now on the
  // cashier's patient, arrives as an upsert.
  const auto back = pull_from(cashier, cashier_cursor);
  EXPECT_EQ(appointments(back), (std::map<std::string, std::string>{{seen, "delete"}, {hidden, "upsert"}}));
}

}  // namespace
}  // namespace n6::test
