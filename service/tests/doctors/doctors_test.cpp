// The doctor calls over real HTTP: create with schedule and services, list, change and delete,
// the request rules, services of a doctor, the specialty catalog, permissions, the financial
// summary and work history from treatment shares, payments (idempotency, overpayment,
// reversal), delete refusals, the doctor kinds pushed (each twice, a payment concurrently) and
// the replica rows; the demo doctors; and the doctors on the suite every synced area passes.
#include <gtest/gtest.h>

#include <fstream>

#include "configuration/configuration_repository.hpp"
#include "demo/demo_doctors.hpp"
#include "doctors/doctors_repository.hpp"
#include "sync/synced_area_suite.hpp"

namespace n6::test {
namespace {

// Every Clinic call path is appended to this tenant-area prefix.
constexpr const char* kApi = "/api/v1/tenant/dental";

// Binds a running service, a signed-in session and a tenant. Helpers check their expected status
// with EXPECT, so a failure is reported and the test goes on with whatever body came back.
struct Clinic {
  TestService& svc;
  Session session;
  std::string tenant;

  Response call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    // A null body is sent as an empty string, so GET and DELETE calls carry no payload.
    return svc.call(method, kApi + path, session.headers(tenant), body.is_null() ? "" : body.dump());
  }
  Json add_doctor(const Json& body) {
    auto r = call("POST", "/doctors", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["doctor"];
  }
  Json get_doctor(const std::string& id) {
    auto r = call("GET", "/doctors/" + id);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["doctor"];
  }
  std::string add_patient(const std::string& name) {
    auto r = call("POST", "/patients", {{"name", name}, {"age", 40}});
    EXPECT_EQ(r.status, 201) << r.body;
    // The patient's partyId is the id later used for shares, visits and appointments.
    return r.json()["patient"]["partyId"].get<std::string>();
  }
  Response pay(const std::string& doctor, const Json& body) {
    return call("POST", "/doctors/" + doctor + "/payments", body);
  }
};

// Start and end are Json values so callers can pass null, for a disabled day or for a missing end
// time.
Json schedule_day(const char* day, bool enabled, Json start, Json end) {
  return {
      {"weekday", day}, {"enabled", enabled}, {"startTime", std::move(start)}, {"endTime", std::move(end)}};
}

// A full valid create body. The phone is written in Arabic-Indic digits, which the create test
// expects back as ASCII digits. It has one working day and one disabled day, and two services; the
// second has no commission and is priced in USD.
Json doctor_body(const std::string& name) {
  return {{"name", name},
          {"phone", "٠٥٩٩١٢٣٤٥٦"},
          {"specialtyId", "orthodontics"},
          {"defaultCommissionPercent", 30},
          {"schedule",
           {schedule_day("sunday", true, "09:00", "17:00"), schedule_day("friday", false, nullptr, nullptr)}},
          {"services",
           {{{"name", "Braces"}, {"priceMinor", 450000}, {"commissionPercent", 40}},
            {{"name", "Check-up"}, {"priceMinor", 10000}, {"currency", "USD"}}}}};
}

// One share of a treatment, as the treatments' transaction writes it.
void add_share(TestService& svc, const SyncClient& desk, const std::string& doctor,
               const std::string& patient, std::int64_t price, std::int64_t earned,
               const std::string& currency, std::int64_t at = 0) {
  // Writes the share straight through the repository, not over HTTP. The percent is fixed at 1250
  // hundredths, shown as 12.5, and the commission base equals the price.
  service::doctors::Allocation a;
  a.id = new_id();
  a.treatment_id = new_id();
  a.doctor_party_id = doctor;
  a.patient_party_id = patient;
  a.commission_percent_hundredths = 1250;
  a.commission_base_minor = price;
  a.doctor_earned_minor = earned;
  a.treatment_price_minor = price;
  a.treatment_currency = currency;
  a.treatment_name_en = "Filling";
  a.treatment_name_ar = "حشوة";
  a.tooth_ids = {11, 21};
  // A nonzero `at` sets the share's time. The summary test dates one share 1000 earlier and
  // expects the newer USD share first in the work history.
  a.created_at = at ? at : svc.app().now();
  service::doctors::Repository(svc.app().database()).add_allocation(desk.scope(), a);
}

TEST(Doctors, CreateReadListChangeAndDisableServices) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  const Json doctor = owner.add_doctor(doctor_body("Rana Haddad"));
  const std::string id = doctor["partyId"];
  // The Arabic-Indic phone is stored and returned as ASCII digits.
  EXPECT_EQ(doctor["phone"], "0599123456");
  EXPECT_EQ(doctor["specialtyId"], "orthodontics");
  EXPECT_EQ(doctor["specialtyNameEn"], "Orthodontics");
  EXPECT_EQ(doctor["status"], "active");
  EXPECT_EQ(doctor["notes"], "");
  EXPECT_EQ(doctor["schedule"].size(), 2u);
  ASSERT_EQ(doctor["services"].size(), 2u);
  EXPECT_EQ(doctor["services"][0]["name"], "Braces");
  EXPECT_EQ(doctor["services"][0]["commissionPercent"], 40);
  EXPECT_EQ(doctor["services"][1]["currency"], "USD");
  // A service created without commissionPercent reports null.
  EXPECT_EQ(doctor["services"][1]["commissionPercent"], nullptr);
  EXPECT_EQ(doctor["services"][1]["active"], true);
  EXPECT_EQ(doctor["financialSummary"]["remainingPayableMinor"], 0);
  EXPECT_EQ(doctor["workHistory"], Json::array());
  // A fresh GET returns exactly the document that the create answered with.
  EXPECT_EQ(owner.get_doctor(id), doctor);

  owner.add_doctor({{"name", "Samer"}, {"status", "inactive"}, {"customSpecialtyName", "Gnathology"}});
  // The search ignores case: "RANA" finds "Rana Haddad", and only that doctor.
  auto list = owner.call("GET", "/doctors?q=RANA");
  ASSERT_EQ(list.status, 200) << list.body;
  ASSERT_EQ(list.json()["total"], 1);
  EXPECT_EQ(list.json()["doctors"][0]["partyId"], id);
  auto by_phone = owner.call("GET", "/doctors?q=%D9%A0%D9%A5%D9%A9%D9%A9");  // ٠٥٩٩
  // Only the first doctor has a phone, so a total of 1 shows that q also searches the phone field.
  EXPECT_EQ(by_phone.json()["total"], 1);
  auto inactive = owner.call("GET", "/doctors?status=inactive").json();
  ASSERT_EQ(inactive["total"], 1);
  EXPECT_EQ(inactive["doctors"][0]["specialtyId"], nullptr);
  // With a custom specialty name and no specialtyId, the id is null and the name is shown as
  // specialtyNameAr.
  EXPECT_EQ(inactive["doctors"][0]["specialtyNameAr"], "Gnathology");
  // Limits of 0 and 101, an unknown status and a negative offset are each refused with 400.
  for (const char* bad : {"?limit=0", "?limit=101", "?status=gone", "?offset=-1"})
    EXPECT_EQ(owner.call("GET", std::string("/doctors") + bad).status, 400) << bad;
  // A query of 201 characters is refused.
  EXPECT_EQ(owner.call("GET", "/doctors?q=" + std::string(201, 'a')).status, 400);

  // PATCH takes the doctor's own fields only.
  auto patched =
      owner.call("PATCH", "/doctors/" + id,
                 {{"defaultCommissionPercent", 27.5}, {"services", Json::array()}, {"createdAt", "x"}});
  // The services array and createdAt in the PATCH body are ignored. Only defaultCommissionPercent
  // changes; the two services and the original createdAt remain.
  ASSERT_EQ(patched.status, 200) << patched.body;
  EXPECT_EQ(patched.json()["doctor"]["defaultCommissionPercent"], 27.5);
  EXPECT_EQ(patched.json()["doctor"]["services"].size(), 2u);
  EXPECT_EQ(patched.json()["doctor"]["createdAt"], doctor["createdAt"]);

  const std::string service = doctor["services"][1]["id"];
  auto changed =
      owner.call("PATCH", "/doctors/" + id + "/services/" + service, {{"commissionPercent", 12.25}});
  // 12.25 has two decimals, so it is accepted.
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["service"]["commissionPercent"], 12.25);
  // Deleting a service answers 204 but keeps it as inactive. The next listing still has three
  // services, with this one showing active false.
  EXPECT_EQ(owner.call("DELETE", "/doctors/" + id + "/services/" + service).status, 204);
  // A price of 0 is accepted.
  auto added = owner.call("POST", "/doctors/" + id + "/services", {{"name", "Retainer"}, {"priceMinor", 0}});
  ASSERT_EQ(added.status, 201) << added.body;
  const Json services = owner.get_doctor(id)["services"];
  ASSERT_EQ(services.size(), 3u);
  EXPECT_EQ(services[1]["active"], false);
  EXPECT_EQ(services[2]["name"], "Retainer");

  // A service is found only under its own doctor.
  const std::string other = owner.add_doctor({{"name", "Other"}})["partyId"];
  // A real service id under the wrong doctor gives 404, not a change to someone else's service.
  EXPECT_EQ(owner.call("PATCH", "/doctors/" + other + "/services/" + service, {{"name", "x"}}).status, 404);
  EXPECT_EQ(owner.call("DELETE", "/doctors/" + other + "/services/" + service).status, 404);
  // A malformed id and an unknown id both give 404.
  EXPECT_EQ(owner.call("GET", "/doctors/not-a-uuid").status, 404);
  EXPECT_EQ(owner.call("GET", "/doctors/" + new_id()).status, 404);
}

TEST(Doctors, RefusesBadRequestsNamingEachField) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  struct Case {
    Json body;
    std::string field;
  };
  // Starts from the minimal valid body {"name": "Dr"} and overlays the changes, so each case
  // breaks exactly one field.
  const auto with = [](Json changes) {
    Json body = {{"name", "Dr"}};
    for (auto& [k, v] : changes.items()) body[k] = v;
    return body;
  };
  // Field paths index into arrays, as in schedule.0.endTime. The failing cases are: blank names
  // after trimming; percents above 100 or with three decimals; an impossible date; an end before
  // its start; an enabled day with no end; a bad start even on a disabled day; names that differ
  // only in case or spaces; and a price of 10^9.
  const std::vector<Case> cases = {
      {{{"name", "  "}}, "name"},
      {with({{"defaultCommissionPercent", 100.5}}), "defaultCommissionPercent"},
      {with({{"defaultCommissionPercent", 12.345}}), "defaultCommissionPercent"},
      {with({{"email", "no at sign"}}), "email"},
      {with({{"phone", "05x9"}}), "phone"},
      {with({{"dateOfBirth", "1986-02-30"}}), "dateOfBirth"},
      {with({{"specialtyId", "astrology"}}), "specialtyId"},
      {with({{"schedule", {schedule_day("monday", true, "17:00", "09:00")}}}), "schedule.0.endTime"},
      {with({{"schedule", {schedule_day("monday", true, "09:00", nullptr)}}}), "schedule.0.endTime"},
      {with({{"schedule", {schedule_day("monday", false, "24:00", nullptr)}}}), "schedule.0.startTime"},
      {with({{"services",
              {{{"name", "Clean "}, {"priceMinor", 1}}, {{"name", " clean"}, {"priceMinor", 2}}}}}),
       "services.1.name"},
      {with({{"services", {{{"name", "X"}, {"priceMinor", 1000000000}}}}}), "services.0.priceMinor"},
      {with({{"services", {{{"name", "X"}, {"priceMinor", 1}, {"commissionPercent", 101}}}}}),
       "services.0.commissionPercent"},
  };
  for (const auto& c : cases) {
    auto r = owner.call("POST", "/doctors", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump() << ": " << r.body;
    const Json answer = r.json();  // kept: a range over a member of a temporary outlives it
    bool named = false;
    // A case passes if any entry in fieldErrors names its field; other errors may come back too.
    for (const auto& e : answer["fieldErrors"]) named = named || e["field"] == c.field;
    EXPECT_TRUE(named) << c.field << ": " << r.body;
  }
  // The same name with different codes is two services.
  auto twins = owner.call("POST", "/doctors",
                          with({{"services",
                                 {{{"name", "Clean"}, {"code", "A"}, {"priceMinor", 1}},
                                  {{"name", "clean"}, {"code", "B"}, {"priceMinor", 2}}}}}));
  // The names differ only by case, which the duplicate-name check would refuse, but the distinct
  // codes make them two services.
  EXPECT_EQ(twins.status, 201) << twins.body;
}

TEST(Doctors, SpecialtyCatalogHasBuiltInsAndTheClinicsOwn) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  // A lone "name" is stored as nameAr and marked custom.
  auto made = owner.call("POST", "/specialty-catalog", {{"name", "Gnathology"}});
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json()["specialty"]["nameAr"], "Gnathology");
  EXPECT_EQ(made.json()["specialty"]["custom"], true);
  auto pair =
      owner.call("POST", "/specialty-catalog",
                 {{"entryKey", "sleep"}, {"nameEn", "Sleep dentistry"}, {"nameAr", "طب أسنان النوم"}});
  ASSERT_EQ(pair.status, 201) << pair.body;
  // nameEn without nameAr is refused.
  EXPECT_EQ(owner.call("POST", "/specialty-catalog", {{"nameEn", "Only English"}}).status, 400);
  // The entryKey of a built-in specialty is taken, so the request gets 409.
  auto taken = owner.call("POST", "/specialty-catalog", {{"entryKey", "orthodontics"}, {"name", "Again"}});
  EXPECT_EQ(taken.status, 409) << taken.body;
  const Json catalog = owner.call("GET", "/specialty-catalog").json()["specialties"];
  ASSERT_GT(catalog.size(), 2u);
  // Built-ins come first. The custom entry added last comes last, with its entryKey as its id.
  EXPECT_EQ(catalog[0]["custom"], false);
  EXPECT_EQ(catalog[catalog.size() - 1]["id"], "sleep");
  // A doctor can reference a custom specialty by its key and gets that specialty's Arabic name.
  EXPECT_EQ(owner.add_doctor({{"name", "Dr"}, {"specialtyId", "sleep"}})["specialtyNameAr"],
            "طب أسنان النوم");
}

TEST(Doctors, AmountsAndChangesNeedTheirPermissions) {
  TestService svc;
  const std::string tenant = svc.demo().dental_tenant_id;
  Clinic owner{svc, svc.sign_in_owner(), tenant};
  const std::string id = owner.add_doctor({{"name", "Dr"}})["partyId"];
  // With party:read alone, the role can read the doctor, but its money fields come back empty or
  // null, and money routes and writes are refused.
  set_role_permissions(svc, tenant, "cashier", {"party:read"});
  Clinic reader{svc, svc.sign_in_employee(), tenant};
  const Json seen = reader.get_doctor(id);
  EXPECT_EQ(seen["financialSummary"], nullptr);
  EXPECT_EQ(seen["workHistory"], Json::array());
  EXPECT_EQ(reader.call("GET", "/doctors/" + id + "/payments").status, 403);
  EXPECT_EQ(reader.call("GET", "/doctors/" + id + "/financial-summary").status, 403);
  EXPECT_EQ(reader.call("POST", "/doctors", {{"name", "x"}}).status, 403);
  EXPECT_EQ(reader.call("DELETE", "/doctors/" + id).status, 403);
  EXPECT_EQ(reader.pay(id, {{"idempotencyKey", new_id()}, {"amountMinor", 1}}).status, 403);
  // With expense:read granted, the payments call is still 403, so reading payments takes both
  // permissions.
  set_role_permissions(svc, tenant, "cashier", {"expense:read"});
  EXPECT_EQ(reader.call("GET", "/doctors/" + id + "/payments").status, 403);  // and party:read
}

TEST(Doctors, SummaryWorkHistoryAndPayments) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  SyncClient desk(svc, owner.session, owner.tenant);
  const std::string id = owner.add_doctor({{"name", "Dr"}})["partyId"];
  const std::string patient = owner.add_patient("Nour");
  // Expected summary in ILS at 3.5 per USD: value 20000 + 1000×3.5 = 23500, earned 5000 + 350 =
  // 5350. The USD share makes includesConvertedAmounts true.
  add_share(svc, desk, id, patient, 20000, 5000, "ILS", svc.app().now() - 1000);
  add_share(svc, desk, id, patient, 1000, 100, "USD");  // 1.00 USD earned = 3.50 ILS

  const Json doctor = owner.get_doctor(id);
  EXPECT_EQ(doctor["financialSummary"], (Json{{"currency", "ILS"},
                                              {"totalTreatmentValueMinor", 23500},
                                              {"doctorEarnedMinor", 5350},
                                              {"paidToDoctorMinor", 0},
                                              {"remainingPayableMinor", 5350},
                                              {"includesConvertedAmounts", true}}));
  ASSERT_EQ(doctor["workHistory"].size(), 2u);
  EXPECT_EQ(doctor["workHistory"][0]["currency"], "USD");
  EXPECT_EQ(doctor["workHistory"][1]["patientName"], "Nour");
  EXPECT_EQ(doctor["workHistory"][1]["effectiveCommissionPercent"], 12.5);

  const std::string key = new_id();
  const Json body = {
      {"idempotencyKey", key}, {"amountMinor", 5000}, {"paymentMethod", "cash"}, {"note", "  "}};
  auto paid = owner.pay(id, body);
  ASSERT_EQ(paid.status, 201) << paid.body;
  EXPECT_EQ(paid.json()["payment"]["id"], key);
  EXPECT_EQ(paid.json()["payment"]["note"], nullptr);
  // Replaying the same key and body returns the stored answer byte for byte.
  auto again = owner.pay(id, body);
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json(), paid.json());
  Json other_body = body;
  other_body["amountMinor"] = 10;
  // The same key with a different amount is a conflict, not a new payment.
  EXPECT_EQ(owner.pay(id, other_body).status, 409);

  // 3.50 ILS remain: 1.01 USD (3.535, so 3.54 ILS) is too much, 3.51 ILS too; 3.50 ILS is not.
  for (const Json& over : {Json{{"amountMinor", 101}, {"currency", "USD"}}, Json{{"amountMinor", 351}}}) {
    Json request = over;
    request["idempotencyKey"] = new_id();
    auto refused = owner.pay(id, request);
    EXPECT_EQ(refused.status, 409) << refused.body;
    EXPECT_EQ(refused.json()["code"], "DENTAL_DOCTOR_OVERPAYMENT");
  }
  // Paying exactly the remaining 350 is allowed and brings the remainder to 0.
  ASSERT_EQ(owner.pay(id, {{"idempotencyKey", new_id()}, {"amountMinor", 350}}).status, 201);
  EXPECT_EQ(owner.get_doctor(id)["financialSummary"]["remainingPayableMinor"], 0);

  const std::string reverse_path = "/doctors/" + id + "/payments/" + key + "/reverse";
  // The reason is trimmed. Reversing the 5000 payment leaves only the 350 payment counted as paid.
  auto reversed = owner.call("POST", reverse_path, {{"idempotencyKey", new_id()}, {"reason", " wrong "}});
  ASSERT_EQ(reversed.status, 200) << reversed.body;
  EXPECT_TRUE(reversed.json()["payment"]["reversedAt"].is_string());
  EXPECT_EQ(reversed.json()["payment"]["reversalReason"], "wrong");
  // A second reversal with a fresh key returns the first result unchanged.
  auto twice = owner.call("POST", reverse_path, {{"idempotencyKey", new_id()}});
  EXPECT_EQ(twice.json(), reversed.json());  // final and repeatable
  EXPECT_EQ(owner.get_doctor(id)["financialSummary"]["paidToDoctorMinor"], 350);
  const Json payments = owner.call("GET", "/doctors/" + id + "/payments").json()["payments"];
  // The reversed payment is still listed.
  ASSERT_EQ(payments.size(), 2u);

  // A payment is found only under its doctor.
  const std::string other = owner.add_doctor({{"name", "Other"}})["partyId"];
  // The payment key under another doctor is not found.
  EXPECT_EQ(
      owner
          .call("POST", "/doctors/" + other + "/payments/" + key + "/reverse", {{"idempotencyKey", new_id()}})
          .status,
      404);
  // The summary and history follow the caller's patient scope.
  set_role_permissions(svc, owner.tenant, "cashier", {"party:read", "expense:read"});
  // With scope "own", the cashier sees none of the owner's patient's shares. Earned is therefore 0
  // while the 350 paid still counts, giving a remainder of −350.
  set_patient_scope(svc, owner.tenant, "cashier", "own");
  Clinic cashier{svc, svc.sign_in_employee(), owner.tenant};
  const Json scoped = cashier.call("GET", "/doctors/" + id + "/financial-summary").json();
  EXPECT_EQ(scoped["workHistory"], Json::array());
  EXPECT_EQ(scoped["financialSummary"]["doctorEarnedMinor"], 0);
  EXPECT_EQ(scoped["financialSummary"]["remainingPayableMinor"], -350);
}

TEST(Doctors, DeleteIsRefusedWithHistoryAndCancelsOpenAppointments) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  SyncClient desk(svc, owner.session, owner.tenant);
  const std::string patient = owner.add_patient("Nour");

  const std::string shared = owner.add_doctor({{"name", "Shared"}})["partyId"];
  add_share(svc, desk, shared, patient, 1000, 100, "ILS");
  const std::string visiting = owner.add_doctor({{"name", "Visiting"}})["partyId"];
  // The visit is started through a sync push, so the in-progress check sees pushed visits.
  ASSERT_EQ(desk.push_one({"dental.visit.start",
                           {{"visitId", new_id()},
                            {"body",
                             {{"patientPartyId", patient},
                              {"doctorPartyId", visiting},
                              {"status", "in_progress"}}}}})["outcome"],
            "accepted");
  struct Case {
    std::string doctor, code;
  };
  // Each refusal must carry the same code online (409) and when pushed (rejected), and the doctor
  // must still exist afterwards.
  for (const auto& c :
       std::vector<Case>{{shared, "DENTAL_DOCTOR_HAS_HISTORY"}, {visiting, "DENTAL_VISIT_IN_PROGRESS"}}) {
    auto online = owner.call("DELETE", "/doctors/" + c.doctor);
    EXPECT_EQ(online.status, 409) << online.body;
    EXPECT_EQ(online.json()["code"], c.code);
    auto pushed = desk.push_one({"dental.doctor.delete", {{"partyId", c.doctor}}});
    EXPECT_EQ(pushed["outcome"], "rejected");
    EXPECT_EQ(pushed["code"], c.code);
    EXPECT_EQ(owner.call("GET", "/doctors/" + c.doctor).status, 200);
  }

  const std::string leaving = owner.add_doctor(doctor_body("Leaving"))["partyId"];
  const std::string open = new_id();
  const std::string done = new_id();
  // One open and one finished appointment show which appointments the delete touches.
  for (const auto& [appointment, status] : {std::pair{open, "scheduled"}, std::pair{done, "completed"}})
    ASSERT_EQ(desk.push_one({"dental.appointment.create",
                             {{"body",
                               {{"id", appointment},
                                {"patientPartyId", patient},
                                {"doctorPartyId", leaving},
                                {"status", status}}}}})["outcome"],
              "accepted");
  // Once the delete succeeds, the doctor is gone. Only the scheduled appointment is cancelled; the
  // completed one is left as it was.
  ASSERT_EQ(owner.call("DELETE", "/doctors/" + leaving).status, 204);
  EXPECT_EQ(owner.call("GET", "/doctors/" + leaving).status, 404);
  service::sync::Repository repo(svc.app().database());
  EXPECT_EQ(repo.entity(desk.scope(), "appointment", open)->document["status"], "cancelled");
  EXPECT_EQ(repo.entity(desk.scope(), "appointment", done)->document["status"], "completed");
}

// The payment id doubles as the idempotency key, and the currency is always ILS.
Op payment_op(const std::string& doctor, const std::string& payment, std::int64_t amount) {
  return {"dental.doctor_payment.create",
          {{"partyId", doctor},
           {"paymentId", payment},
           {"body", {{"idempotencyKey", payment}, {"amountMinor", amount}, {"currency", "ILS"}}}}};
}

TEST(Doctors, EachPushedKindAppliesOnceAndFillsTheReplica) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  SyncClient desk(svc, owner.session, owner.tenant);
  const std::string doctor = new_id();
  const std::string first_service = new_id();
  const std::string service = new_id();
  const std::string payment = new_id();
  const std::string specialty = new_id();
  const std::string patient = owner.add_patient("Nour");
  Json body = doctor_body("Pushed");
  // Leaves one service, so the single id in serviceIds names it.
  body["services"].erase(1);
  // The order matters. The specialty must exist before the update points to "gnathology", and the
  // doctor must exist before its services.
  const std::vector<Op> ops = {
      {"dental.catalog_specialty.create",
       {{"id", specialty}, {"entryKey", "gnathology"}, {"body", {{"name", "Gnathology"}}}}},
      {"dental.doctor.create", {{"partyId", doctor}, {"serviceIds", {first_service}}, {"body", body}}},
      {"dental.doctor.update", {{"partyId", doctor}, {"body", {{"specialtyId", "gnathology"}}}}},
      {"dental.doctor_service.create",
       {{"partyId", doctor}, {"serviceId", service}, {"body", {{"name", "Scaling"}, {"priceMinor", 9000}}}}},
      {"dental.doctor_service.update",
       {{"partyId", doctor}, {"serviceId", service}, {"body", {{"priceMinor", 9500}}}}},
      {"dental.doctor_service.deactivate", {{"partyId", doctor}, {"serviceId", first_service}}},
  };
  for (const auto& op : ops) {
    auto result = desk.push_one(op);
    EXPECT_EQ(result["outcome"], "accepted") << op.kind << ": " << result.dump();
    // Pushing the identical op again reports duplicate and changes nothing.
    EXPECT_EQ(desk.push_one(op)["outcome"], "duplicate") << op.kind;
  }
  const Json detail = owner.get_doctor(doctor);
  EXPECT_EQ(detail["specialtyNameEn"], "Gnathology");
  // The service from the create is deactivated, and the pushed service carries its updated price
  // of 9500.
  ASSERT_EQ(detail["services"].size(), 2u);
  EXPECT_EQ(detail["services"][0]["id"], first_service);
  EXPECT_EQ(detail["services"][0]["active"], false);
  EXPECT_EQ(detail["services"][1]["priceMinor"], 9500);

  // Payments: above the remaining payable is refused; the same one twice at once applies once.
  EXPECT_EQ(desk.push_one(payment_op(doctor, new_id(), 1))["code"], "DENTAL_DOCTOR_OVERPAYMENT");
  // Earning 3000 makes the 3000 payment exactly payable once.
  add_share(svc, desk, doctor, patient, 10000, 3000, "ILS");
  const Op pay = payment_op(doctor, payment, 3000);
  std::vector<std::string> outcomes(2);
  // The latch releases both threads together so the two deliveries overlap. The outcomes are
  // sorted because which thread wins can vary.
  std::latch start(2);
  std::vector<std::thread> deliveries;
  for (int i = 0; i < 2; ++i)
    deliveries.emplace_back([&, i] {
      start.arrive_and_wait();
      outcomes[static_cast<std::size_t>(i)] = desk.push_one(pay)["outcome"].get<std::string>();
    });
  for (auto& delivery : deliveries) delivery.join();
  std::sort(outcomes.begin(), outcomes.end());
  // Exactly one delivery applies; the other is reported as duplicate.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"accepted", "duplicate"}));
  const Op reverse{"dental.doctor_payment.reverse",
                   {{"partyId", doctor}, {"paymentId", payment}, {"body", {{"idempotencyKey", new_id()}}}}};
  EXPECT_EQ(desk.push_one(reverse)["outcome"], "accepted");
  EXPECT_EQ(desk.push_one(reverse)["outcome"], "duplicate");
  const Json payments = owner.call("GET", "/doctors/" + doctor + "/payments").json()["payments"];
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_TRUE(payments[0]["reversedAt"].is_string());

  // Rows of a missing doctor, service or payment are refused with their codes.
  struct Refused {
    Op op;
    std::string code;
  };
  // Each op names a missing doctor, service or payment, or an out-of-range percent, and is
  // rejected with its own code.
  for (const auto& r : std::vector<Refused>{
           {{"dental.doctor_service.create",
             {{"partyId", new_id()}, {"serviceId", new_id()}, {"body", {{"name", "X"}, {"priceMinor", 1}}}}},
            "DENTAL_DOCTOR_NOT_FOUND"},
           {{"dental.doctor_service.update",
             {{"partyId", doctor}, {"serviceId", new_id()}, {"body", {{"name", "X"}}}}},
            "DENTAL_DOCTOR_SERVICE_NOT_FOUND"},
           {{"dental.doctor_payment.reverse",
             {{"partyId", doctor}, {"paymentId", new_id()}, {"body", {{"idempotencyKey", new_id()}}}}},
            "DENTAL_PAYMENT_NOT_FOUND"},
           {{"dental.doctor.create",
             {{"partyId", new_id()}, {"body", {{"name", "X"}, {"defaultCommissionPercent", 150}}}}},
            "VALIDATION_ERROR"},
       }) {
    auto result = desk.push_one(r.op);
    EXPECT_EQ(result["outcome"], "rejected") << r.op.kind << ": " << result.dump();
    EXPECT_EQ(result["code"], r.code) << r.op.kind;
  }

  // The replica: the doctor's row carries its services; a service change logs a doctor event.
  auto rows = bootstrap_rows(desk, "doctor");
  // Only the pushed doctor exists in this tenant, so bootstrap holds one row, with its specialty
  // key and both services embedded.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["partyId"], doctor);
  EXPECT_EQ(rows[0]["specialtyKey"], "gnathology");
  EXPECT_EQ(rows[0]["services"].size(), 2u);
  std::size_t doctor_events = 0;
  // Counts the change-log entries for this doctor, reading at most 1000 changes after position 0.
  for (const auto& e : service::sync::Repository(svc.app().database()).changes_after(desk.scope(), 0, 1000))
    if (e.entity_type == "doctor" && e.entity_id == doctor) ++doctor_events;
  EXPECT_EQ(doctor_events, 5u);  // create, update, two service writes, one deactivation
  EXPECT_EQ(bootstrap_rows(desk, "doctor_payment").size(), 1u);
  const Json specialties = bootstrap_rows(desk, "catalog_specialty");
  EXPECT_EQ(specialties.back()["id"], specialty);
  // The replica status count must match the number of catalog rows that bootstrap returned.
  EXPECT_EQ(replica_status(svc, desk)["entityCounts"]["catalog_specialty"], specialties.size());
  bool pulled = false;
  // At least one pulled doctor change must carry the services list, not just the doctor's own
  // fields.
  for (const auto& change : pulled_changes(desk, "doctor"))
    pulled = pulled || change["payload"]["services"].size() == 2u;
  EXPECT_TRUE(pulled);
}

TEST(Doctors, TheDemoClinicGetsItsDoctorsOnce) {
  TestServiceOptions options;
  // Seeds every demo record, including five doctors, one of them inactive.
  options.demo_records = service::DemoRecords::All;
  TestService svc(options);
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  const Json all = owner.call("GET", "/doctors").json();
  ASSERT_EQ(all["total"], 5);
  EXPECT_EQ(owner.call("GET", "/doctors?status=inactive").json()["total"], 1);
  for (const auto& summary : all["doctors"]) {
    const Json doctor = owner.get_doctor(summary["partyId"]);
    EXPECT_TRUE(doctor["specialtyNameAr"].is_string());
    std::size_t working = 0;
    // Counts enabled days other than Friday; every demo doctor must have six.
    for (const auto& day : doctor["schedule"])
      working += day["enabled"] == true && day["weekday"] != "friday";
    EXPECT_EQ(working, 6u);
    EXPECT_GE(doctor["services"].size(), 2u);
    for (const auto& service : doctor["services"]) EXPECT_GT(service["priceMinor"].get<std::int64_t>(), 0);
  }
  // Running the demo seeding again on the same tenant adds no doctors.
  EXPECT_EQ(
      service::add_demo_doctors(
          svc.app().context(), service::TrustedScope::of(svc.demo().dental_tenant_id, owner.session.user_id)),
      0u);

  // Default options seed no demo doctors.
  TestService empty;  // --demo-records none
  Clinic none{empty, empty.sign_in_owner(), empty.demo().dental_tenant_id};
  EXPECT_EQ(none.call("GET", "/doctors").json()["total"], 0);
}

// The summary cases both programs run (contract/doctorSummaryCases.json): the same shares and
// payments give the same totals in the service's answer as in the replica's local summary.
TEST(Doctors, TheSharedSummaryCasesHold) {
  // Each case runs on a fresh service, so shares, payments and currency settings never leak
  // between cases.
  std::ifstream in(N6_CONTRACT_DIR "/doctorSummaryCases.json");
  ASSERT_TRUE(in) << "contract/doctorSummaryCases.json";
  const Json cases = Json::parse(in)["cases"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c["name"].get<std::string>());
    TestService svc;
    Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
    SyncClient desk(svc, owner.session, owner.tenant);
    // The case's display currency and rates are published before any share is added, so the
    // summary is computed with them.
    service::configuration::Repository(svc.app().database())
        .publish_tenant_overrides(
            desk.scope(),
            {{"currency.default", c["displayCurrency"]}, {"currency.exchangeRates", c["exchangeRates"]}},
            std::nullopt, svc.app().now());
    const std::string id = owner.add_doctor({{"name", "Dr"}})["partyId"];
    const std::string patient = owner.add_patient("Nour");
    for (const auto& share : c["shares"]) {
      service::doctors::Allocation a;
      a.id = new_id();
      a.treatment_id = new_id();
      a.doctor_party_id = id;
      a.patient_party_id = patient;
      a.treatment_price_minor = share["treatmentPriceMinor"];
      // Optional currencies are set only when the case gives a string; otherwise the Allocation's
      // defaults stay.
      if (share["treatmentCurrency"].is_string()) a.treatment_currency = share["treatmentCurrency"];
      a.doctor_earned_minor = share["doctorEarnedMinor"];
      if (share["currency"].is_string()) a.currency = share["currency"];
      a.created_at = svc.app().now();
      service::doctors::Repository(svc.app().database()).add_allocation(desk.scope(), a);
    }
    for (const auto& payment : c["payments"]) {
      const std::string key = new_id();
      auto paid = owner.pay(id, {{"idempotencyKey", key},
                                 {"amountMinor", payment["amountMinor"]},
                                 {"currency", payment["currency"]}});
      ASSERT_EQ(paid.status, 201) << paid.body;
      // A payment marked reversed is reversed right after it is made. It must be paid first, since
      // reversal looks it up by key.
      if (payment["reversed"] == true)
        ASSERT_EQ(owner
                      .call("POST", "/doctors/" + id + "/payments/" + key + "/reverse",
                            {{"idempotencyKey", new_id()}})
                      .status,
                  200);
    }
    auto answer = owner.call("GET", "/doctors/" + id + "/financial-summary");
    ASSERT_EQ(answer.status, 200) << answer.body;
    // The whole summary object must match, including the conversion flag.
    EXPECT_EQ(answer.json()["financialSummary"], c["expected"]);
  }
}

// A database made before the doctors' tables holds doctors, services and payments as generic
// documents (a doctor's create with its services in the body): the move makes them rows.
TEST(Doctors, DocumentsOfAnOlderDatabaseMoveIntoTheTables) {
  TestService svc;
  Clinic owner{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  const std::string doctor = new_id(), listed = new_id(), added = new_id(), payment = new_id();
  const std::string operation = new_id();
  // Writes a row straight into sync_entities, with every field stamped by the same clock and
  // operation.
  const auto insert_document = [&](const std::string& type, const std::string& id, const Json& document) {
    Json clocks = Json::object();
    for (const auto& [field, value] : document.items())
      clocks[field] = hlc_stamp(1'700'000'000'000, 0, "device", operation);
    auto conn = svc.app().database().acquire();
    conn->prepare(
            "INSERT INTO sync_entities (tenant_id, entity_type, entity_id, natural_key, document, "
            "field_clocks, "
            "deleted_at, created_by_operation_id, updated_by_operation_id, created_at, updated_at) "
            "VALUES (?, ?, ?, NULL, ?, ?, NULL, ?, ?, ?, ?)")
        .bind_all(owner.tenant, type, id, document.dump(), clocks.dump(), operation, operation,
                  std::int64_t{1'700'000'000'000}, std::int64_t{1'700'000'100'000})
        .run();
  };
  insert_document("doctor", doctor,
                  {{"name", "Moved"},
                   {"partyId", doctor},
                   {"serviceIds", {listed}},
                   {"services", {{{"name", "Listed"}, {"priceMinor", 500}}}}});
  insert_document("doctor_service", added,
                  {{"partyId", doctor}, {"name", "Added"}, {"priceMinor", 700}, {"status", "inactive"}});
  insert_document("doctor_payment", payment,
                  {{"partyId", doctor}, {"amountMinor", 100}, {"currency", "ILS"}});
  auto& db = svc.app().database();
  // Deleting the recorded doctors steps from 2 on makes apply run them again, and those steps move
  // the documents into the tables.
  db.acquire()->prepare("DELETE FROM schema_steps WHERE area = 'doctors' AND step >= 2").run();
  svc.app().migrations().apply(db, svc.app().now());

  const Json moved = owner.get_doctor(doctor);
  EXPECT_EQ(moved["name"], "Moved");
  ASSERT_EQ(moved["services"].size(), 2u) << moved.dump();
  // The service listed in serviceIds comes first and active. The separate service document
  // follows, with its "inactive" status read as active false.
  EXPECT_EQ(moved["services"][0]["id"], listed);
  EXPECT_EQ(moved["services"][0]["active"], true);
  EXPECT_EQ(moved["services"][1]["id"], added);
  EXPECT_EQ(moved["services"][1]["active"], false);
  EXPECT_EQ(owner.call("GET", "/doctors/" + doctor + "/payments").json()["payments"].size(), 1u);
  auto conn = db.acquire();
  // The pattern covers doctor, doctor_service and doctor_payment documents; none may remain.
  auto left = conn->prepare("SELECT COUNT(*) FROM sync_entities WHERE entity_type LIKE 'doctor%'");
  left.step();
  EXPECT_EQ(left.int64(0), 0);
  // A second run finds nothing more to move.
  db.acquire()->prepare("DELETE FROM schema_steps WHERE area = 'doctors' AND step >= 2").run();
  svc.app().migrations().apply(db, svc.app().now());
  EXPECT_EQ(owner.get_doctor(doctor), moved);
}

// Doctors on the suite every synced area passes.
class DoctorsArea {
 public:
  static constexpr AreaNames kNames{"doctor", "name", "notes", "partyId", "doctor", false};

  // The clinic uses the desk's own session and tenant, so online calls and pushes act as the same
  // user.
  DoctorsArea(TestService& svc, SyncClient& desk)
      : desk_(desk), clinic_{svc, desk.session(), desk.tenant()} {}

  Json body(int n) const {
    return {{"name", "Doctor " + std::to_string(n)}, {"phone", "059900000" + std::to_string(n)}};
  }
  Json value_a(int n) const { return "Name " + std::to_string(n); }
  Json value_b(int n) const { return "Notes " + std::to_string(n); }

  // The caller-chosen id goes in the body, so online and pushed creates can target the same
  // doctor.
  Response create_online(const std::string& id, Json body) {
    body["id"] = id;
    return clinic_.call("POST", "/doctors", body);
  }
  // Another create for the same id with a different name, sent as a single online call.
  std::vector<Response> rival_creates(const std::string& id, Json body) {
    body["id"] = id;
    body["name"] = "Someone else";
    return {clinic_.call("POST", "/doctors", body)};
  }
  // Any status other than 200 reads as absent.
  std::optional<Json> fetch_online(const std::string& id) {
    auto r = clinic_.call("GET", "/doctors/" + id);
    if (r.status != 200) return std::nullopt;
    return r.json()["doctor"];
  }
  // Pushes an empty serviceIds, since suite bodies carry no services.
  Op push_create(const std::string& id, Json body, std::optional<std::int64_t> hlc_ms) const {
    Op op{"dental.doctor.create",
          {{"partyId", id}, {"serviceIds", Json::array()}, {"body", std::move(body)}}};
    op.hlc_ms = hlc_ms;
    return op;
  }
  Op push_update(const std::string& id, Json fields, std::optional<std::int64_t> hlc_ms) const {
    Op op{"dental.doctor.update", {{"partyId", id}, {"body", std::move(fields)}}};
    op.hlc_ms = hlc_ms;
    return op;
  }
  Op push_delete(const std::string& id) const { return {"dental.doctor.delete", {{"partyId", id}}}; }
  // A doctor with a visit in progress stays.
  RefusedDelete refuse_delete(const std::string& id) {
    // Starting a visit for the doctor makes both the online DELETE and the pushed delete refuse
    // with DENTAL_VISIT_IN_PROGRESS. The online refusal is expected as 409.
    const Json visit = {{"patientPartyId", clinic_.add_patient("Visiting")},
                        {"doctorPartyId", id},
                        {"status", "in_progress"}};
    EXPECT_EQ(desk_.push_one({"dental.visit.start", {{"visitId", new_id()}, {"body", visit}}})["outcome"],
              "accepted");
    return {clinic_.call("DELETE", "/doctors/" + id), desk_.push_one(push_delete(id)), 409,
            "DENTAL_VISIT_IN_PROGRESS", "DENTAL_VISIT_IN_PROGRESS"};
  }

 private:
  SyncClient& desk_;
  Clinic clinic_;
};

// Runs every test of the shared synced-area suite against doctors through this adapter.
INSTANTIATE_TYPED_TEST_SUITE_P(Doctors, SyncedAreaSuite, DoctorsArea);

}  // namespace
}  // namespace n6::test
