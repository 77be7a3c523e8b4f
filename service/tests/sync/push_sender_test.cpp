// What a push may claim of what others sent, over real HTTP: an operation id or idempotency key
// belongs to the user and device that first sent it, a dependency counts only the caller's own
// operations, and every operation must carry a policy lease the service issued to the pushing
// device and still honours.
#include <gtest/gtest.h>

#include "sync/sync_client.hpp"

namespace n6::test {
namespace {

constexpr service::TimeMs kDay = 24LL * 3600 * 1000;

// What an answer to an operation that reuses someone else's id says: a refusal of its own, with
// nothing of the first operation.
void expect_taken(const Json& result, const std::string& first_entity) {
  EXPECT_EQ(result["outcome"], "rejected") << result.dump();
  EXPECT_EQ(result["code"], "OPERATION_ID_TAKEN") << result.dump();
  EXPECT_TRUE(result.value("entityId", Json()).is_null()) << result.dump();
  EXPECT_TRUE(result.value("duplicateOfOperationId", Json()).is_null()) << result.dump();
  EXPECT_TRUE(result.value("originalOutcome", Json()).is_null()) << result.dump();
  Json rest = result;
  rest.erase("operationId");  // the caller's own id, echoed back
  EXPECT_EQ(rest.dump().find(first_entity), std::string::npos) << result.dump();
}

TEST(PushSender, AnOperationIdIsADuplicateOnlyForItsOwnUserAndDevice) {
  TestService svc;
  const auto tenant = svc.demo().dental_tenant_id;
  const Session owner_session = svc.sign_in_owner();
  SyncClient owner(svc, owner_session, tenant);
  SyncClient owner_laptop(svc, owner_session, tenant);  // the same user, another device
  SyncClient receptionist(svc, svc.sign_in_employee(), tenant);
  ASSERT_NE(owner.device(), owner_laptop.device());

  const std::string first_patient = new_id();
  Op first = patient_create(first_patient, {{"name", "Huda"}, {"age", 30}});
  ASSERT_EQ(owner.push_one(first)["outcome"], "accepted");

  struct Reuse {
    const char* who;
    SyncClient& client;
  };
  for (Reuse reuse :
       {Reuse{"another user", receptionist}, Reuse{"the same user's other device", owner_laptop}}) {
    SCOPED_TRACE(reuse.who);
    // A change of its own under the first operation's id: refused, and not applied.
    const std::string other_patient = new_id();
    Op reused = patient_create(other_patient, {{"name", "Nadia"}, {"age", 40}});
    reused.id = first.id;
    expect_taken(reuse.client.push_one(reused), first_patient);
    EXPECT_FALSE(reuse.client.entity("patient", other_patient));
    // Its own changes under fresh ids go through as ever.
    EXPECT_EQ(
        reuse.client.push_one(patient_create(other_patient, {{"name", "Nadia"}, {"age", 40}}))["outcome"],
        "accepted");
  }

  // The refusals recorded nothing: the first sender's device still gets its duplicate.
  auto again = owner.push_one(first);
  EXPECT_EQ(again["outcome"], "duplicate");
  EXPECT_EQ(again["originalOutcome"], "accepted");
  EXPECT_EQ(again["entityId"], first_patient);
  EXPECT_EQ(owner.entity("patient", first_patient)->document["name"], "Huda");
}

// A commercial sale pushed under `key`, with `operation_id` (the offline reference).
Json sale_operation(SyncClient& client, const std::string& operation_id, const std::string& key) {
  const Json payload = {{"offlineRef", operation_id},
                        {"documentType", "sale"},
                        {"branchId", client.branch()},
                        {"partyId", nullptr},
                        {"currency", "ILS"},
                        {"totalMinor", 900},
                        {"taxMinor", 0},
                        {"paymentMinor", 900},
                        {"paymentMethod", "cash"},
                        {"lines",
                         {{{"productId", "p-1"},
                           {"quantityScaled", "10000"},
                           {"unitPriceMinor", 900},
                           {"lineTotalMinor", 900}}}}};
  Json wire = client.wire(Op{"commercial.document.create", payload, operation_id});
  wire["idempotencyKey"] = key;
  return wire;
}

TEST(PushSender, ACommercialKeyOrOperationIdBelongsToItsSender) {
  TestService svc;
  const auto tenant = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), tenant);
  SyncClient receptionist(svc, svc.sign_in_employee(), tenant);
  const std::string first_sale = new_id();
  const Json first = sale_operation(owner, first_sale, "till-1:receipt-0001");
  auto pushed = owner.push_raw(Json::array({first}), "/tenant/sync/push");
  ASSERT_EQ(pushed.status, 200) << pushed.body;
  ASSERT_EQ(pushed.json()["results"][0]["outcome"], "accepted");

  const std::string own_sale = new_id();
  auto answer = receptionist.push_raw(
      Json::array({sale_operation(receptionist, own_sale, "till-1:receipt-0001"),      // the key
                   sale_operation(receptionist, first_sale, "till-2:receipt-0001")}),  // the id
      "/tenant/sync/push");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json answered = answer.json();  // kept: a range over a member of a temporary outlives it
  for (const auto& result : answered["results"]) expect_taken(result, first_sale);
  EXPECT_EQ(answer.json()["duplicateCount"], 0);
  EXPECT_FALSE(receptionist.entity("commercial_document", own_sale));

  auto again = owner.push_raw(Json::array({first}), "/tenant/sync/push");
  EXPECT_EQ(again.json()["results"][0]["outcome"], "duplicate");
  EXPECT_EQ(again.json()["results"][0]["duplicateOfOperationId"], first_sale);
}

TEST(PushSender, ADependencyOnAnotherUsersOperationIsUnknown) {
  TestService svc;
  const auto tenant = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), tenant);
  SyncClient receptionist(svc, svc.sign_in_employee(), tenant);
  const std::string patient = new_id();
  Op accepted = patient_create(patient, {{"name", "Salma"}, {"age", 30}});
  Op refused{"dental.patient.update", {{"partyId", new_id()}, {"body", {{"name", "Nobody"}}}}};
  ASSERT_EQ(owner.push_one(accepted)["outcome"], "accepted");
  ASSERT_EQ(owner.push_one(refused)["outcome"], "rejected");

  // Depending on the owner's operations, accepted or refused, the receptionist learns nothing:
  // each waits as for an operation never sent.
  for (const Op* dependency : {&accepted, &refused}) {
    Op update = patient_update(patient, {{"name", "Salma K."}});
    update.depends_on = {dependency->id};
    auto result = receptionist.push_one(update);
    EXPECT_EQ(result["outcome"], "deferred") << result.dump();
    EXPECT_EQ(result["code"], "DEPENDENCY_PENDING") << result.dump();
  }
  EXPECT_EQ(owner.entity("patient", patient)->document["name"], "Salma");

  // The sender's own dependencies count as before.
  Op own = patient_update(patient, {{"name", "Salma K."}});
  own.depends_on = {accepted.id};
  EXPECT_EQ(owner.push_one(own)["outcome"], "accepted");
  Op after_refused = patient_update(patient, {{"name", "Salma Q."}});
  after_refused.depends_on = {refused.id};
  EXPECT_EQ(owner.push_one(after_refused)["code"], "DEPENDENCY_REJECTED");
}

TEST(PushSender, ABatchNamingALeaseTheServiceDoesNotHonourIsRefused) {
  struct Case {
    const char* name;
    std::function<std::string(TestService&, SyncClient&, SyncClient&)> lease;  // the lease to name
  };
  const std::vector<Case> cases = {
      {"never issued", [](TestService&, SyncClient&, SyncClient&) { return service::security::uuid_v4(); }},
      {"expired",
       [](TestService& svc, SyncClient& desk, SyncClient&) {
         const std::string lease = desk.lease();
         svc.app().advance_clock(7 * kDay + 1000);
         return lease;
       }},
      {"revoked",
       [](TestService& svc, SyncClient& desk, SyncClient&) {
         auto conn = svc.app().database().acquire();
         conn->prepare("UPDATE sync_policy_leases SET revoked_at = ? WHERE id = ?")
             .bind_all(svc.app().now(), desk.lease())
             .run();
         return desk.lease();
       }},
      {"issued to another device",
       [](TestService&, SyncClient&, SyncClient& other) { return other.lease(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestService svc;
    const auto tenant = svc.demo().dental_tenant_id;
    SyncClient desk(svc, svc.sign_in_owner(), tenant);
    SyncClient other(svc, svc.sign_in_employee(), tenant);
    const std::string named = c.lease(svc, desk, other);
    desk.take_lease();  // the desk's operations carry a lease that holds, but for one

    // The operation under the lease that holds would be accepted alone; beside the other it is
    // refused with the whole batch, and nothing is applied.
    const Op kept = patient_create(new_id(), {{"name", "Kept"}, {"age", 20}});
    const Op refused = patient_create(new_id(), {{"name", "Refused"}, {"age", 20}});
    Json bad_op = desk.wire(refused);
    bad_op["envelope"]["policyLeaseId"] = named;
    for (const char* path : {"/tenant/sync/v2/push", "/tenant/sync/push"}) {
      auto r = desk.push_raw(Json::array({desk.wire(kept), bad_op}), path);
      EXPECT_EQ(r.status, 403) << path << ": " << r.body;
      EXPECT_EQ(r.json().value("code", ""), "LEASE_INVALID") << path;
    }
    EXPECT_FALSE(desk.entity("patient", kept.payload["body"]["id"].get<std::string>()));
    EXPECT_FALSE(desk.entity("patient", refused.payload["body"]["id"].get<std::string>()));

    // Under the lease that holds, the same operations go through.
    auto answer = desk.push({kept, refused});
    EXPECT_EQ(answer["acceptedCount"], 2) << answer.dump();
  }
}

}  // namespace
}  // namespace n6::test
