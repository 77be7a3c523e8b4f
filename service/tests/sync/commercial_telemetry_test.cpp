// The commercial push (POST /tenant/sync/push) and offline telemetry over real HTTP.
#include <gtest/gtest.h>

#include "sync/sync_client.hpp"
#include "sync/telemetry.hpp"

namespace n6::test {
namespace {

using service::sync::Repository;

// Builds a one-line document of 1500 minor units in ILS, paid in full in cash. Tests pass
// "purchase" as the type to exercise permissions.
Json sale(const std::string& ref, const std::string& branch, const std::string& type = "sale") {
  return {{"offlineRef", ref},
          {"documentType", type},
          {"branchId", branch},
          {"partyId", nullptr},
          {"currency", "ILS"},
          {"totalMinor", 1500},
          {"taxMinor", 0},
          {"paymentMinor", 1500},
          {"paymentMethod", "cash"},
          {"lines",
           {{{"productId", "p-1"},
             {"quantityScaled", "10000"},
             {"unitPriceMinor", 1500},
             {"lineTotalMinor", 1500}}}}};
}

// A delta such as "1.5" lets a test provoke a validation error.
Json movement(const std::string& ref, const std::string& branch, const std::string& delta = "-10000") {
  return {{"offlineRef", ref},  {"branchId", branch},     {"productId", "p-1"},
          {"variantId", "v-1"}, {"quantityDelta", delta}, {"movementType", "sale"}};
}

// A commercial wire operation: id and idempotency key are the offline reference.
Json commercial(SyncClient& client, const std::string& kind, const Json& payload) {
  // The operation id and idempotency key come from offlineRef, or from a fresh new_id() when the
  // payload has none.
  Op op{kind, payload, payload.value("offlineRef", new_id())};
  Json wire = client.wire(op);
  return wire;
}

Json push_commercial(SyncClient& client, const Json& operations) {
  // The request goes to the commercial route rather than the default push route, and the test
  // expects HTTP 200 even when operations inside are refused.
  auto r = client.push_raw(operations, "/tenant/sync/push");
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json();
}

TEST(SyncCommercialPush, StoresTheTwoOfflineKindsAndRefusesTheOthers) {
  TestService svc;
  const auto store = svc.demo().store_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), store);
  const std::string sale_ref = new_id(), movement_ref = new_id();
  Json document_op = commercial(owner, "commercial.document.create", sale(sale_ref, owner.branch()));
  Json movement_op = commercial(owner, "inventory.movement.recorded", movement(movement_ref, owner.branch()));
  Json same_ref = commercial(owner, "commercial.document.create", sale(sale_ref, owner.branch()));
  // This reuses the same offlineRef under a different key, so it collides with the first sale
  // instead of counting as its replay.
  same_ref["idempotencyKey"] = "till-7:receipt-0042";  // another key for the same offline sale
  Json bad_delta =
      commercial(owner, "inventory.movement.recorded", movement(new_id(), owner.branch(), "1.5"));
  Json long_key = commercial(owner, "commercial.document.create", sale(new_id(), owner.branch()));
  // This key is 129 characters long and must fail validation.
  long_key["idempotencyKey"] = std::string(129, 'k');
  Json operations = Json::array({document_op, movement_op, same_ref, bad_delta, long_key});
  // These are seven kinds the commercial route must refuse, each sent with only an offlineRef.
  for (const char* kind : {"commercial.sale.recorded", "commercial.party.created", "ledger.payment.recorded",
                           "custom.field.patch", "reference.product.updated", "reference.party.updated",
                           "dental.patient.create"})
    operations.push_back(commercial(owner, kind, {{"offlineRef", new_id()}}));

  auto answer = push_commercial(owner, operations);
  EXPECT_FALSE(answer.contains("protocol"));
  EXPECT_FALSE(answer.contains("deferredCount"));
  // Twelve operations: sale and movement accepted (2), the same-ref sale conflicted (1), the bad
  // delta and long key plus seven unsupported kinds rejected (2 + 7 = 9).
  EXPECT_EQ(answer["acceptedCount"], 2);
  EXPECT_EQ(answer["conflictedCount"], 1);
  EXPECT_EQ(answer["rejectedCount"], 9);
  EXPECT_EQ(answer["duplicateCount"], 0);
  const auto& results = answer["results"];
  ASSERT_EQ(results.size(), operations.size());
  for (const auto& [key, value] : results[0].items())
    EXPECT_NE(key, "originalOutcome");  // the commercial answer has no such field
  EXPECT_EQ(results[0]["outcome"], "accepted");
  EXPECT_EQ(results[0]["entityId"], sale_ref);
  EXPECT_EQ(results[1]["outcome"], "accepted");
  EXPECT_EQ(results[2]["outcome"], "conflicted");
  EXPECT_EQ(results[2]["conflictState"], "unique_constraint");
  EXPECT_TRUE(service::security::is_uuid(results[2]["conflictId"].get<std::string>()));
  EXPECT_EQ(results[3]["code"], "VALIDATION_ERROR");
  EXPECT_EQ(results[4]["code"], "VALIDATION_ERROR");
  for (std::size_t i = 5; i < results.size(); ++i) {
    EXPECT_EQ(results[i]["outcome"], "rejected") << i;
    EXPECT_EQ(results[i]["code"], "UNSUPPORTED_KIND") << i;
  }

  Repository repo(svc.app().database());
  const auto scope = owner.scope();
  auto stored = repo.entity(scope, "commercial_document", sale_ref);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->document["totalMinor"], 1500);
  EXPECT_TRUE(repo.entity(scope, "stock_movement", movement_ref));
  // Exactly two change rows exist, one per accepted operation; conflicted and rejected operations
  // write none.
  EXPECT_EQ(repo.changes_after(scope, 0, 10).size(), 2u);

  // Resending both counts both as duplicates. The replayed conflict still reports its
  // unique_constraint state.
  auto again = push_commercial(owner, Json::array({document_op, same_ref}));
  EXPECT_EQ(again["duplicateCount"], 2);
  EXPECT_EQ(again["results"][0]["duplicateOfOperationId"], sale_ref);
  EXPECT_EQ(again["results"][1]["conflictState"], "unique_constraint");
}

TEST(SyncCommercialPush, PurchasesNeedThePurchasePermission) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  // This test expects the employee to be allowed sales but not purchases.
  SyncClient employee(svc, svc.sign_in_employee(), dental);  // a cashier: sales yes, purchases no
  auto answer = push_commercial(
      employee,
      Json::array({commercial(employee, "commercial.document.create", sale(new_id(), employee.branch())),
                   commercial(employee, "commercial.document.create",
                              sale(new_id(), employee.branch(), "purchase"))}));
  EXPECT_EQ(answer["results"][0]["outcome"], "accepted");
  EXPECT_EQ(answer["results"][1]["outcome"], "rejected");
  EXPECT_EQ(answer["results"][1]["code"], "PERMISSION_DENIED");
}

Json telemetry_body() {
  // Three counters with the largest allowed count among them, plus a null gauge that should not be
  // stored.
  return {{"runtime", "desktop"},
          {"counters",
           {{{"event", "push_failed"}, {"reason", "REJECTED"}, {"count", 3}},
            {{"event", "push_failed"}, {"count", 1}},
            {{"event", "sync_cycle_succeeded"}, {"count", 100000}}}},
          {"gauges",
           {{"pendingOperationCount", 4}, {"oldestPendingAgeMs", nullptr}, {"failedOperationCount", 0}}}};
}

TEST(OfflineTelemetry, CountersAddUpPerTenant) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  auto first = owner.post("/tenant/offline/telemetry", telemetry_body());
  ASSERT_EQ(first.status, 200) << first.body;
  // The answer counts the three counter entries it accepted.
  EXPECT_EQ(first.json()["counters"], 3);
  Json second = telemetry_body();
  // The second report carries only one gauge, to show that gauges are updated by name rather than
  // replaced as a whole.
  second["gauges"] = {{"pendingOperationCount", 1}};
  ASSERT_EQ(owner.post("/tenant/offline/telemetry", second).status, 200);

  Repository repo(svc.app().database());
  auto counters = repo.telemetry_counters(owner.scope(), "desktop");
  // Counters add across both reports. The entry without a reason sums 1 + 1 = 2, REJECTED sums 3 +
  // 3 = 6, and sync_cycle_succeeded sums 100000 × 2 = 200000. The empty reason sorts first.
  ASSERT_EQ(counters.size(), 3u);
  EXPECT_EQ(counters[0].event, "push_failed");
  EXPECT_EQ(counters[0].reason, "");
  EXPECT_EQ(counters[0].count, 2);
  EXPECT_EQ(counters[1].reason, "REJECTED");
  EXPECT_EQ(counters[1].count, 6);
  EXPECT_EQ(counters[2].count, 200000);
  auto gauges = repo.telemetry_gauges(owner.scope(), "desktop");
  // failedOperationCount keeps 0 from the first report, pendingOperationCount takes the newer 1,
  // and the null gauge leaves no row.
  EXPECT_EQ(gauges, (std::vector<std::pair<std::string, std::int64_t>>{{"failedOperationCount", 0},
                                                                       {"pendingOperationCount", 1}}));
  // Counters are kept per runtime and per tenant, so another runtime or tenant sees none.
  EXPECT_TRUE(repo.telemetry_counters(owner.scope(), "web").empty());
  EXPECT_TRUE(
      repo.telemetry_counters(service::TrustedScope::of(svc.demo().store_tenant_id), "desktop").empty());
}

TEST(OfflineTelemetry, AReasonOutsideTheKnownCodesIsCountedAsOther) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  auto counter = [](const std::string& reason, int count) {
    return Json{{"event", "push_failed"}, {"reason", reason}, {"count", count}};
  };
  // Known: a code of the client's own, a contract code, a status. Free-form: anything else.
  for (const Json& counters :
       {Json::array({counter("REJECTED", 1), counter("LEASE_INVALID", 2), counter("HTTP_503", 3),
                     counter("PATIENT_SALMA_0599", 4), counter("HTTP_9999", 5)}),
        Json::array({counter("ANOTHER_FREE_TEXT", 6), counter("HTTP_050", 7)})}) {
    auto r = owner.post("/tenant/offline/telemetry",
                        {{"runtime", "desktop"}, {"counters", counters}, {"gauges", Json::object()}});
    ASSERT_EQ(r.status, 200) << r.body;
  }
  std::vector<std::pair<std::string, std::int64_t>> kept;
  for (const auto& c : Repository(svc.app().database()).telemetry_counters(owner.scope(), "desktop"))
    kept.emplace_back(c.reason, c.count);
  // The free-form reasons and the out-of-range HTTP codes fold into OTHER, 4 + 5 + 6 + 7 = 22.
  // Rows come back sorted by reason.
  EXPECT_EQ(kept, (std::vector<std::pair<std::string, std::int64_t>>{
                      {"HTTP_503", 3}, {"LEASE_INVALID", 2}, {"OTHER", 4 + 5 + 6 + 7}, {"REJECTED", 1}}));
}

TEST(OfflineTelemetry, OneMemberSendsABoundedNumberOfReportsAnHour) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  SyncClient receptionist(svc, svc.sign_in_employee(), svc.demo().dental_tenant_id);
  const Json body = {{"runtime", "desktop"},
                     {"counters", {{{"event", "push_failed"}, {"count", 100000}}}},
                     {"gauges", Json::object()}};
  // The owner uses up the whole allowance for the window.
  for (std::int64_t i = 0; i < service::sync::kTelemetryReportsPerWindow; ++i)
    ASSERT_EQ(owner.post("/tenant/offline/telemetry", body).status, 200) << i;
  auto over = owner.post("/tenant/offline/telemetry", body);
  EXPECT_EQ(over.status, 429) << over.body;
  EXPECT_EQ(over.json().value("code", ""), "RATE_LIMITED");
  EXPECT_TRUE(over.header("retry-after"));
  Repository repo(svc.app().database());
  // There is a single counter row, so at(0) is the running total.
  auto total = [&] { return repo.telemetry_counters(owner.scope(), "desktop").at(0).count; };
  // The refused report added nothing, so the total is one count of 100000 per accepted report.
  EXPECT_EQ(total(), service::sync::kTelemetryReportsPerWindow * 100000);

  // Another member reports as before, and so does the first once the hour is over.
  EXPECT_EQ(receptionist.post("/tenant/offline/telemetry", body).status, 200);
  // Moving the app clock by one window resets the owner's allowance. The total then counts the
  // receptionist's report and the owner's new one, N + 2.
  svc.app().advance_clock(service::sync::kTelemetryWindow);
  EXPECT_EQ(owner.post("/tenant/offline/telemetry", body).status, 200);
  EXPECT_EQ(total(), (service::sync::kTelemetryReportsPerWindow + 2) * 100000);
}

TEST(OfflineTelemetry, InvalidBodiesAreRefused) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Json sixty_five = Json::array();
  // A list of 65 counters, used to test the limit on how many counters one report may carry.
  for (int i = 0; i < 65; ++i) sixty_five.push_back({{"event", "push_failed"}, {"count", 1}});
  struct Case {
    std::function<void(Json&)> change;
    std::string field;
  };
  // Each case changes one field of an otherwise valid body. The expected field path uses dots and
  // indexes, such as "counters.1.count".
  const std::vector<Case> cases = {
      {[](Json& b) { b["runtime"] = "mobile"; }, "runtime"},
      {[](Json& b) { b.erase("counters"); }, "counters"},
      {[&](Json& b) { b["counters"] = sixty_five; }, "counters"},
      {[](Json& b) { b["counters"][0]["count"] = 0; }, "counters.0.count"},
      {[](Json& b) { b["counters"][1]["count"] = 100001; }, "counters.1.count"},
      {[](Json& b) { b["counters"][0]["reason"] = "rejected"; }, "counters.0.reason"},
      {[](Json& b) { b["counters"][0]["reason"] = "A" + std::string(48, 'B'); }, "counters.0.reason"},
      {[](Json& b) { b["counters"][2]["event"] = "coffee_break"; }, "counters.2.event"},
      {[](Json& b) { b["gauges"]["pendingOperationCount"] = -1; }, "gauges.pendingOperationCount"},
      {[](Json& b) { b["gauges"]["syncLagMs"] = 1.5; }, "gauges.syncLagMs"},
      {[](Json& b) { b["gauges"]["battery"] = 3; }, "gauges.battery"},
      {[](Json& b) { b["gauges"] = Json::array(); }, "gauges"},
  };
  for (const auto& c : cases) {
    Json body = telemetry_body();
    c.change(body);
    auto r = owner.post("/tenant/offline/telemetry", body);
    // The body is cut to 200 characters for the failure message, since the 65-counter case is
    // long.
    EXPECT_EQ(r.status, 400) << body.dump().substr(0, 200);
    EXPECT_EQ(r.json()["code"], "VALIDATION_ERROR");
    EXPECT_EQ(r.json()["fieldErrors"][0]["field"], c.field) << r.body;
  }
  // No refused body may have stored any counter.
  EXPECT_TRUE(Repository(svc.app().database()).telemetry_counters(owner.scope(), "desktop").empty());
}

}  // namespace
}  // namespace n6::test
