// The dental push (POST /tenant/sync/v2/push) over real HTTP: idempotency, per-operation
// results, dependencies, per-field last writer wins, clocks, entity effects, the change log
// and concurrent deliveries.
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <thread>

#include "doctors/doctors_repository.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/sync_client.hpp"
#include "tenancy/permissions.hpp"

namespace n6::test {
namespace {

using service::sync::Repository;

// Collects the object's keys in the order the object iterates them. The nine-key list checked in
// the first test is alphabetical, so that check depends on this order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The code defaults to null, so a call without one also checks that the result carries a null code
// rather than some code.
void expect_outcome(const Json& result, const std::string& outcome, const Json& code = nullptr) {
  EXPECT_EQ(result["outcome"], outcome) << result.dump();
  EXPECT_EQ(result["code"], code) << result.dump();
}

// Pushes a create and an update in one batch, then pushes both again in reverse order. The entity
// is applied once, and the change log holds one event per accepted operation, never one per
// delivery.
TEST(SyncPush, AppliesOnceAndAnswersRepeatsAsDuplicates) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  // Moving the clock an hour ahead first lets the check below bracket serverTime between `before`
  // and the clock after the push.
  svc.app().advance_clock(3'600'000);  // the answer's serverTime is the service's clock
  const auto before = svc.app().now();
  const std::string patient = new_id();
  Op create = patient_create(patient, {{"name", "Amal"}});
  create.sequence = 7;
  Op update = patient_update(patient, {{"phone", "0599000000"}});
  update.sequence = 3;  // sequence numbers are ordering hints only

  // The batch is applied in array order. The update, with the lower sequence number, still finds
  // the patient that the create before it made.
  auto answer = owner.push({create, update});
  EXPECT_EQ(answer["protocol"], 2);
  EXPECT_EQ(answer["acceptedCount"], 2);
  EXPECT_EQ(answer["duplicateCount"], 0);
  EXPECT_EQ(answer["conflictedCount"], 0);
  EXPECT_EQ(answer["rejectedCount"], 0);
  EXPECT_EQ(answer["deferredCount"], 0);
  auto server_time = service::parse_iso_time(answer["serverTime"].get<std::string>());
  ASSERT_TRUE(server_time);
  EXPECT_GE(*server_time, before);
  EXPECT_LE(*server_time, svc.app().now());
  const auto& first = answer["results"][0];
  // Every result carries all nine keys, and a key is null when it does not apply. A check of the
  // key set therefore also catches a key added or dropped.
  EXPECT_EQ(keys_of(first),
            (std::vector<std::string>{"code", "conflictId", "conflictState", "duplicateOfOperationId",
                                      "entityId", "operationId", "originalOutcome", "outcome", "reason"}));
  EXPECT_EQ(first["operationId"], create.id);
  expect_outcome(first, "accepted");
  EXPECT_EQ(first["entityId"], patient);
  EXPECT_EQ(answer["results"][1]["operationId"], update.id);
  expect_outcome(answer["results"][1], "accepted");

  // Each repeat is answered from the record of its first delivery. It gets its own id back as
  // duplicateOfOperationId, along with the first outcome and entity, whatever order the repeats
  // come in.
  auto again = owner.push({update, create});
  EXPECT_EQ(again["duplicateCount"], 2);
  EXPECT_EQ(again["acceptedCount"], 0);
  for (const auto& [result, op] :
       {std::pair{again["results"][0], update}, std::pair{again["results"][1], create}}) {
    EXPECT_EQ(result["operationId"], op.id);
    EXPECT_EQ(result["outcome"], "duplicate");
    EXPECT_EQ(result["duplicateOfOperationId"], op.id);
    EXPECT_EQ(result["originalOutcome"], "accepted");
    EXPECT_EQ(result["entityId"], patient);
  }
  auto stored = owner.entity("patient", patient);
  ASSERT_TRUE(stored);
  // The stored document is the create's fields merged with the update's phone, plus the id.
  EXPECT_EQ(stored->document, (Json{{"id", patient}, {"name", "Amal"}, {"phone", "0599000000"}}));
  // Reads the change log from the start, up to 100 events. There are two events, so the repeats
  // added none.
  EXPECT_EQ(Repository(svc.app().database()).changes_after(owner.scope(), 0, 100).size(), 2u);
}

// Sends one broken operation per case, a valid operation at index 3 and a non-object at the end.
// Each element gets its own result in request order, and only the valid one is applied.
TEST(SyncPush, EachRefusedOperationIsRejectedAloneAndInOrder) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  // A branch of the store tenant, for the case that names a branch outside the dental tenant.
  const auto store_branch = SyncClient(svc, svc.sign_in_owner(), svc.demo().store_tenant_id).branch();
  // Fifty-one dependency ids, a list long enough to be refused.
  std::vector<std::string> fifty_one;
  for (int i = 0; i < 51; ++i) fifty_one.push_back(new_id());

  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"key differs", [](Json& o) { o["idempotencyKey"] = new_id(); }, "VALIDATION_ERROR"},
      {"id not a UUID", [](Json& o) { o["operationId"] = o["idempotencyKey"] = "op-1"; }, "VALIDATION_ERROR"},
      {"other tenant", [&](Json& o) { o["tenantId"] = svc.demo().store_tenant_id; }, "TENANT_MISMATCH"},
      {"other tenant in the payload", [&](Json& o) { o["payload"]["tenantId"] = svc.demo().store_tenant_id; },
       "TENANT_MISMATCH"},
      {"other tenant in the body",
       [&](Json& o) { o["payload"]["body"]["tenantId"] = svc.demo().store_tenant_id; }, "TENANT_MISMATCH"},
      {"other user", [](Json& o) { o["userId"] = new_id(); }, "USER_MISMATCH"},
      {"other device", [](Json& o) { o["deviceId"] = new_id(); }, "DEVICE_MISMATCH"},
      {"unknown kind", [](Json& o) { o["kind"] = "dental.patient.merge"; }, "UNSUPPORTED_KIND"},
      {"commercial kind", [](Json& o) { o["kind"] = "commercial.document.create"; }, "UNSUPPORTED_KIND"},
      {"payload version", [](Json& o) { o["payloadVersion"] = 2; }, "VALIDATION_ERROR"},
      {"sequence", [](Json& o) { o["sequenceNumber"] = 0; }, "VALIDATION_ERROR"},
      {"envelope", [](Json& o) { o["envelope"]["configVersion"] = 0; }, "VALIDATION_ERROR"},
      {"created at", [](Json& o) { o["clientCreatedAt"] = "yesterday"; }, "VALIDATION_ERROR"},
      {"clock", [](Json& o) { o["hlc"] = "12:34"; }, "VALIDATION_ERROR"},
      {"51 dependencies", [&](Json& o) { o["dependsOn"] = fifty_one; }, "VALIDATION_ERROR"},
      {"depends on itself", [](Json& o) { o["dependsOn"] = Json::array({o["operationId"]}); },
       "VALIDATION_ERROR"},
      {"body", [](Json& o) { o["payload"]["body"] = "Amal"; }, "VALIDATION_ERROR"},
      {"entity id", [](Json& o) { o["payload"]["body"]["id"] = "p-1"; }, "VALIDATION_ERROR"},
      {"long field name", [](Json& o) { o["payload"]["body"][std::string(65, 'f')] = 1; },
       "VALIDATION_ERROR"},
      {"foreign branch", [&](Json& o) { o["branchId"] = store_branch; }, "BRANCH_MISMATCH"},
  };
  // Each case starts from a valid wire operation, named after the case, and then breaks one thing.
  // `sent` keeps the broken copies for the retry at the end.
  Json operations = Json::array();
  std::vector<Json> sent;
  for (const auto& c : cases) {
    Json op = owner.wire(patient_create(new_id(), {{"name", c.what}}));
    c.change(op);
    operations.push_back(op);
    sent.push_back(op);
  }
  const Op good = patient_create(new_id(), {{"name", "valid"}});
  // Inserting at index 3 moves every case from the fourth onward one place later in the request,
  // and so in the results too.
  operations.insert(operations.begin() + 3, owner.wire(good));
  operations.push_back(42);  // not even an object

  auto r = owner.push_raw(operations);
  ASSERT_EQ(r.status, 200) << r.body;
  auto answer = r.json();
  const auto& results = answer["results"];
  // There is one result per element, the non-object included. There are 20 cases, so 22 results.
  ASSERT_EQ(results.size(), operations.size());
  // The rejected count is the 20 cases plus the trailing 42.
  EXPECT_EQ(answer["rejectedCount"], cases.size() + 1);
  EXPECT_EQ(answer["acceptedCount"], 1);
  expect_outcome(results[3], "accepted");
  EXPECT_EQ(results[3]["operationId"], good.id);
  // `i` walks the cases and `at` walks the results, skipping the valid operation. For example, i=3
  // gives at=3, which is bumped to 4.
  for (std::size_t i = 0, at = 0; i < cases.size(); ++i, ++at) {
    if (at == 3) ++at;
    // A refused operation still echoes whatever operationId it sent, even the non-UUID "op-1".
    EXPECT_EQ(results[at]["operationId"], operations[at]["operationId"]) << cases[i].what;
    expect_outcome(results[at], "rejected", cases[i].code);
    EXPECT_TRUE(results[at]["reason"].is_string()) << cases[i].what;
  }
  // The key-mismatch case is the first element, and its reason text is fixed.
  EXPECT_EQ(results[0]["reason"], "idempotencyKey must equal operationId");
  expect_outcome(results.back(), "rejected", "VALIDATION_ERROR");
  // The trailing 42 has no operationId to echo, so its result carries null.
  EXPECT_TRUE(results.back()["operationId"].is_null());

  // Failures of who sent it are not kept: the corrected operation is applied. Other
  // refusals are kept: the corrected operation answers with the first delivery's refusal.
  Json tenant_fixed = sent[2];
  // sent[2] is the "other tenant" case. A refusal over who sent an operation was not recorded, so
  // the same operation id, now with the right tenant, is applied as new.
  tenant_fixed["tenantId"] = owner.tenant();
  // sent.back() is the foreign-branch case. That refusal was recorded, so even the corrected copy
  // answers as a duplicate of it.
  Json branch_fixed = sent.back();
  branch_fixed["branchId"] = owner.branch();
  auto retry = owner.push_raw(Json::array({tenant_fixed, branch_fixed})).json()["results"];
  expect_outcome(retry[0], "accepted");
  EXPECT_EQ(retry[1]["outcome"], "duplicate");
  EXPECT_EQ(retry[1]["originalOutcome"], "rejected");
  EXPECT_EQ(retry[1]["code"], "BRANCH_MISMATCH");
}

// Shapes that are not a valid batch are answered 400 as a whole, with no per-operation results and
// nothing written.
TEST(SyncPush, ARequestThatIsNotABatchIsRefusedWhole) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Json too_many = Json::array();
  // There are 501 operations, one more than the five hundred the body may carry.
  for (int i = 0; i < 501; ++i) too_many.push_back(owner.wire(patient_create(new_id(), {{"name", "x"}})));
  // The bodies are, in order: a bare array instead of an object, a body with no deviceId,
  // operations that are an object, too many operations, and a rollbackDrain flag that is a string
  // instead of a boolean.
  const std::vector<Json> bodies = {
      Json::array(),
      {{"operations", Json::array()}},
      {{"deviceId", owner.device()}, {"operations", Json::object()}},
      {{"deviceId", owner.device()}, {"operations", too_many}},
      {{"deviceId", owner.device()}, {"operations", Json::array()}, {"rollbackDrain", "yes"}},
  };
  for (const auto& body : bodies) {
    auto r = owner.post("/tenant/sync/v2/push", body);
    EXPECT_EQ(r.status, 400) << body.dump().substr(0, 200);
    EXPECT_EQ(r.json()["code"], "VALIDATION_ERROR");
  }
  // None of the refused bodies wrote anything to the change log.
  EXPECT_EQ(Repository(svc.app().database()).changes_after(owner.scope(), 0, 10).size(), 0u);
  // With a boolean rollbackDrain and a deviceId, an empty operations list is answered 200 with
  // empty results.
  auto drain =
      owner.post("/tenant/sync/v2/push",
                 {{"deviceId", owner.device()}, {"operations", Json::array()}, {"rollbackDrain", true}});
  EXPECT_EQ(drain.status, 200) << drain.body;
  EXPECT_EQ(drain.json()["results"], Json::array());
}

// For each kind, the cashier role loses just the permission that kind needs. The push is then
// refused with a reason naming that permission. Once every permission is restored, a new operation
// of that kind is accepted.
TEST(SyncPush, EachKindNeedsItsPermissions) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  SyncClient owner(svc, svc.sign_in_owner(), dental);
  SyncClient employee(svc, svc.sign_in_employee(), dental);  // role "cashier"
  const std::string expense = new_id(), patient = new_id(), item = new_id(), doctor = new_id();
  // The owner's operations create the expense, patient, inventory item and doctor that every case
  // refers to.
  auto setup =
      owner.push({{"dental.expense.create", {{"expenseId", expense}, {"body", {{"amountMinor", 500}}}}},
                  patient_create(patient, {{"name", "Huda"}}),
                  {"dental.inventory_item.create", {{"itemId", item}, {"body", {{"name", "Gloves"}}}}},
                  {"dental.doctor.create", {{"partyId", doctor}, {"body", {{"name", "Dr. Sami"}}}}}});
  ASSERT_EQ(setup["acceptedCount"], 4) << setup.dump();
  // The doctor has earned enough for the payments below (a payment above it is refused).
  service::doctors::Allocation share;
  share.id = new_id();
  share.treatment_id = new_id();
  share.doctor_party_id = doctor;
  share.patient_party_id = patient;
  share.treatment_price_minor = share.doctor_earned_minor = 1000;
  share.created_at = svc.app().now();
  service::doctors::Repository(svc.app().database()).add_allocation(owner.scope(), share);

  struct Case {
    std::string permission;  // taken away from the employee's role
    std::function<Op()> make;
  };
  // make is called once per push, so the accepted attempt is a new operation and not a repeat of
  // the refused one. upload:write is checked twice, for patient files and for expense files.
  const std::vector<Case> cases = {
      {"expense:write",
       [&] {
         return Op{"dental.expense.update", {{"expenseId", expense}, {"body", {{"note", "x"}}}}};
       }},
      {"inventory:move",
       [&] {
         return Op{"dental.inventory.consume", {{"body", {{"itemId", item}, {"quantity", "10000"}}}}};
       }},
      {"party:manage",
       [&] {
         return Op{"dental.catalog_specialty.create",
                   {{"id", new_id()},
                    {"entryKey", "spec-" + new_id()},
                    {"body", {{"nameEn", "Ortho"}, {"nameAr", "تقويم"}}}}};
       }},
      {"upload:write",
       [&] {
         return Op{"dental.patient_file.create",
                   {{"partyId", patient},
                    {"fileId", new_id()},
                    {"body", {{"objectId", new_id()}, {"category", "xray"}}}}};
       }},
      {"upload:write",
       [&] {
         return Op{"dental.expense_file.create",
                   {{"expenseId", expense},
                    {"fileId", new_id()},
                    {"body", {{"objectId", new_id()}, {"category", "receipt"}}}}};
       }},
      {"expense:finalize",
       [&] {
         return Op{"dental.doctor_payment.create",
                   {{"partyId", doctor}, {"paymentId", new_id()}, {"body", {{"amountMinor", 100}}}}};
       }},
  };
  // `without` is every permission except the one under test, so no other missing permission can
  // cause the refusal.
  const auto& all = service::permissions::all();
  for (const auto& c : cases) {
    std::vector<std::string> without;
    std::copy_if(all.begin(), all.end(), std::back_inserter(without),
                 [&](const auto& p) { return p != c.permission; });
    // Permissions are reset to the full set after each case, so the next case starts with only its
    // own permission missing.
    set_role_permissions(svc, dental, "cashier", without);
    auto denied = employee.push_one(c.make());
    expect_outcome(denied, "rejected", "PERMISSION_DENIED");
    // The reason has the form "Missing permission " followed by the exact permission name.
    EXPECT_EQ(denied["reason"], "Missing permission " + c.permission);
    set_role_permissions(svc, dental, "cashier", all);
    auto allowed = employee.push_one(c.make());
    expect_outcome(allowed, "accepted");
  }
}

// A dependency that has not arrived defers the operation, and the deferral is not recorded. A
// dependency accepted earlier in the same batch is met. A rejected or conflicted dependency
// rejects the operation.
TEST(SyncPush, DependenciesDeferRejectOrPass) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  const std::string patient = new_id();
  Op create = patient_create(patient, {{"name", "Rana"}});
  Op update = patient_update(patient, {{"name", "Rana K."}});
  update.depends_on = {create.id};

  // Unknown dependency: deferred, and nothing is kept, so the next delivery is applied.
  auto deferred = owner.push({update});
  EXPECT_EQ(deferred["deferredCount"], 1);
  expect_outcome(deferred["results"][0], "deferred", "DEPENDENCY_PENDING");
  // The second delivery is deferred again, not answered as a duplicate, because the deferral was
  // not recorded.
  EXPECT_EQ(owner.push_one(update)["outcome"], "deferred");
  EXPECT_FALSE(owner.entity("patient", patient));
  // Accepted earlier in the same batch: met.
  auto both = owner.push({create, update});
  EXPECT_EQ(both["acceptedCount"], 2) << both.dump();
  EXPECT_EQ(owner.entity("patient", patient)->document["name"], "Rana K.");

  // A rejected or a conflicted dependency rejects its dependents.
  Op refused = patient_create(new_id(), {{"name", "x"}});
  // A body that is a string, not an object, fails validation, so `refused` is rejected.
  refused.payload["body"] = "x";
  // This create targets the patient that already exists, so it is conflicted with ENTITY_EXISTS.
  Op conflicting = patient_create(patient, {{"name", "again"}});
  Op after_refused = patient_update(patient, {{"age", 40}});
  after_refused.depends_on = {refused.id};
  Op after_conflict = patient_update(patient, {{"age", 41}});
  after_conflict.depends_on = {conflicting.id};
  // One unknown and one rejected dependency gives a rejection. The rejected dependency decides the
  // outcome over the pending one.
  Op mixed = patient_update(patient, {{"age", 42}});
  mixed.depends_on = {new_id(), refused.id};
  auto answer = owner.push({refused, conflicting, after_refused, after_conflict, mixed});
  const auto& results = answer["results"];
  expect_outcome(results[0], "rejected", "VALIDATION_ERROR");
  expect_outcome(results[1], "conflicted", "ENTITY_EXISTS");
  for (int i : {2, 3, 4}) expect_outcome(results[i], "rejected", "DEPENDENCY_REJECTED");
  // None of the three dependents set `age`.
  EXPECT_FALSE(owner.entity("patient", patient)->document.contains("age"));

  // An entity the service does not know: rejected, unless a dependency may still create it.
  const std::string unknown = new_id();
  // Updating an unknown entity with no dependencies is refused at once.
  expect_outcome(owner.push_one(patient_update(unknown, {{"name", "?"}})), "rejected", "ENTITY_NOT_FOUND");
  // The same update with a pending dependency is deferred instead, since the dependency might
  // create the entity.
  Op waiting = patient_update(unknown, {{"name", "?"}});
  waiting.depends_on = {new_id()};
  expect_outcome(owner.push_one(waiting), "deferred", "DEPENDENCY_PENDING");
}

// Each field keeps the value with the newest clock. An update wins field by field, and each field
// it loses is reported and stored as a conflict.
TEST(SyncPush, NewerFieldClocksWinPerField) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  // Starting a minute in the past keeps every stamp, t through t+2000, behind the service clock,
  // so none is treated as future and clamped.
  const std::int64_t t = svc.app().now() - 60'000;
  const std::string patient = new_id();
  ASSERT_EQ(
      owner.push_one(patient_create(patient, {{"name", "A0"}, {"phone", "0500"}, {"age", 30}}, t))["outcome"],
      "accepted");
  // At t+2000, name and phone get clocks newer than the create's t.
  expect_outcome(owner.push_one(patient_update(patient, {{"name", "B"}, {"phone", "0511"}}, t + 2000)),
                 "accepted");

  // Older than the stored name, newer than the stored age: the age lands, the name is reported.
  auto partial = owner.push_one(patient_update(patient, {{"name", "A1"}, {"age", 31}}, t + 1000));
  expect_outcome(partial, "accepted");
  ASSERT_EQ(partial["fieldConflicts"].size(), 1u) << partial.dump();
  EXPECT_EQ(partial["fieldConflicts"][0]["field"], "name");
  const std::string field_conflict = partial["fieldConflicts"][0]["conflictId"];
  EXPECT_TRUE(service::security::is_uuid(field_conflict));
  auto document = owner.entity("patient", patient)->document;
  EXPECT_EQ(document["name"], "B");
  EXPECT_EQ(document["phone"], "0511");
  EXPECT_EQ(document["age"], 31);
  Repository repo(svc.app().database());
  // The losing field is stored as an auto-resolved field_lww conflict, with both the server value
  // and the client value.
  auto stored = repo.conflict(owner.scope(), field_conflict);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->category, "field_lww");
  EXPECT_EQ(stored->status, "auto_resolved");
  EXPECT_EQ(stored->field, "name");
  EXPECT_EQ(stored->server_value, "B");
  EXPECT_EQ(stored->client_value, "A1");
  EXPECT_EQ(stored->entity_type, "patient");
  EXPECT_EQ(stored->entity_id, patient);

  // Every named field lost: conflicted, the fields listed, one open conflict for the operation.
  Op stale = patient_update(patient, {{"name", "A2"}, {"phone", "0522"}}, t + 1500);
  auto lost = owner.push_one(stale);
  expect_outcome(lost, "conflicted", "STALE_UPDATE");
  EXPECT_EQ(lost["conflictState"], "precondition_failed");
  ASSERT_EQ(lost["fieldConflicts"].size(), 2u);
  const std::string operation_conflict = lost["conflictId"];
  EXPECT_EQ(repo.conflict(owner.scope(), operation_conflict)->category, "precondition_failed");
  EXPECT_EQ(repo.conflict(owner.scope(), operation_conflict)->status, "open");
  // The repeat returns the stored conflict id and field list instead of judging the stale update
  // again.
  auto repeat = owner.push_one(stale);
  EXPECT_EQ(repeat["outcome"], "duplicate");
  EXPECT_EQ(repeat["originalOutcome"], "conflicted");
  EXPECT_EQ(repeat["conflictState"], "precondition_failed");
  EXPECT_EQ(repeat["conflictId"], operation_conflict);
  EXPECT_EQ(repeat["fieldConflicts"], lost["fieldConflicts"]);
  EXPECT_EQ(owner.entity("patient", patient)->document["name"], "B");

  // Without a clock stamp the operation's creation time (now) orders it: newer than all above.
  expect_outcome(owner.push_one(patient_update(patient, {{"name", "C"}})), "accepted");
  EXPECT_EQ(owner.entity("patient", patient)->document["name"], "C");
}

// A clock ten minutes ahead is accepted but flagged, and its stored clock is clamped to the
// service's time.
TEST(SyncPush, ClocksFromTheFutureAreClampedAndFlagged) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  const std::int64_t now = svc.app().now();
  const std::string patient = new_id();
  // The patient is created a second in the past.
  ASSERT_EQ(owner.push_one(patient_create(patient, {{"name", "N"}}, now - 1000))["outcome"], "accepted");

  auto ahead = owner.push_one(patient_update(patient, {{"name", "ten minutes ahead"}}, now + 600'000));
  expect_outcome(ahead, "accepted");
  EXPECT_EQ(ahead["clockSuspect"], true);
  auto clock =
      service::sync::parse_hlc(owner.entity("patient", patient)->field_clocks["name"].get<std::string>());
  ASSERT_TRUE(clock);
  // The stored clock lies between `now` and the service clock after the push, not ten minutes
  // ahead.
  EXPECT_GE(clock->physical_ms, now);
  EXPECT_LE(clock->physical_ms, svc.app().now());

  // A write five seconds ahead (within the tolerance) is newer than the clamped one.
  auto within =
      owner.push_one(patient_update(patient, {{"name", "five seconds ahead"}}, svc.app().now() + 5000));
  expect_outcome(within, "accepted");
  EXPECT_FALSE(within.contains("clockSuspect"));
  EXPECT_FALSE(within.contains("fieldConflicts"));
  EXPECT_EQ(owner.entity("patient", patient)->document["name"], "five seconds ahead");
}

// Shows the effect each kind has on entities: create conflicts, status changes, upserts,
// tombstones, lookup by entry key and stock movements.
TEST(SyncPush, EffectsOfTheKinds) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  Repository repo(svc.app().database());
  const std::string patient = new_id(), visit = new_id(), note = new_id(), item = new_id(),
                    catalog = new_id();

  // Create twice: the second is a unique-constraint conflict with a stored conflict.
  ASSERT_EQ(owner.push_one(patient_create(patient, {{"name", "Laila"}}))["outcome"], "accepted");
  auto twice = owner.push_one(patient_create(patient, {{"name", "Other"}}));
  expect_outcome(twice, "conflicted", "ENTITY_EXISTS");
  EXPECT_EQ(twice["conflictState"], "unique_constraint");
  EXPECT_EQ(repo.conflict(owner.scope(), twice["conflictId"])->category, "unique_constraint");
  EXPECT_EQ(owner.entity("patient", patient)->document["name"], "Laila");

  // Status kinds set `status`; an upsert inserts, then merges.
  expect_outcome(
      owner.push_one({"dental.visit.start", {{"visitId", visit}, {"body", {{"patientPartyId", patient}}}}}),
      "accepted");
  // The void sets the visit's status and keeps visitId in the document.
  auto voided = owner.push_one({"dental.visit.void", {{"visitId", visit}}});
  expect_outcome(voided, "accepted");
  EXPECT_EQ(voided["entityId"], visit);
  EXPECT_EQ(owner.entity("visit", visit)->document["status"], "voided");
  EXPECT_EQ(owner.entity("visit", visit)->document["visitId"], visit);
  // The first upsert creates the note and the second overwrites noteText. The partyId from the
  // payload is copied into the document.
  for (const char* text : {"first", "second"})
    expect_outcome(owner.push_one({"dental.tooth_note.upsert",
                                   {{"partyId", patient},
                                    {"body", {{"id", note}, {"toothNumbers", {11}}, {"noteText", text}}}}}),
                   "accepted");
  EXPECT_EQ(owner.entity("tooth_note", note)->document["noteText"], "second");
  EXPECT_EQ(owner.entity("tooth_note", note)->document["partyId"], patient);

  // Delete leaves a tombstone; later edits conflict; a second delete has nothing to do.
  expect_outcome(owner.push_one({"dental.patient.delete", {{"partyId", patient}}}), "accepted");
  EXPECT_TRUE(owner.entity("patient", patient)->deleted_at);
  // An update after the delete is conflicted with ENTITY_DELETED.
  auto edit = owner.push_one(patient_update(patient, {{"name", "late"}}));
  expect_outcome(edit, "conflicted", "ENTITY_DELETED");
  EXPECT_EQ(edit["conflictState"], "precondition_failed");
  // Deleting again is accepted. Deleting a patient that never existed is rejected.
  expect_outcome(owner.push_one({"dental.patient.delete", {{"partyId", patient}}}), "accepted");
  expect_outcome(owner.push_one({"dental.patient.delete", {{"partyId", new_id()}}}), "rejected",
                 "ENTITY_NOT_FOUND");

  // Catalog rows are also found by entry key.
  const Json names = {{"nameEn", "Veneer"}, {"nameAr", "قشرة"}};
  // Entry keys are unique. A second create with a new id and the same entry key is conflicted.
  expect_outcome(owner.push_one({"dental.catalog_treatment.create",
                                 {{"id", catalog}, {"entryKey", "custom-veneer"}, {"body", names}}}),
                 "accepted");
  expect_outcome(owner.push_one({"dental.catalog_treatment.create",
                                 {{"id", new_id()}, {"entryKey", "custom-veneer"}, {"body", names}}}),
                 "conflicted", "ENTITY_EXISTS");
  // The archive names only the entry key, and the result gives back the id of the entity it found.
  auto archived = owner.push_one({"dental.catalog_treatment.archive", {{"entryKey", "custom-veneer"}}});
  expect_outcome(archived, "accepted");
  EXPECT_EQ(archived["entityId"], catalog);
  EXPECT_EQ(owner.entity("catalog_treatment", catalog)->document["status"], "archived");
  expect_outcome(owner.push_one({"dental.catalog_treatment.archive", {{"entryKey", "custom-none"}}}),
                 "rejected", "ENTITY_NOT_FOUND");

  // Stock movements need their items and are stored one per operation.
  Op restock{"dental.inventory.restock", {{"body", {{"itemId", item}, {"quantity", "20000"}}}}};
  expect_outcome(owner.push_one(restock), "rejected", "ENTITY_NOT_FOUND");
  expect_outcome(
      owner.push_one({"dental.inventory_item.create", {{"itemId", item}, {"body", {{"name", "Composite"}}}}}),
      "accepted");
  Op restock_again{"dental.inventory.restock", {{"body", {{"itemId", item}, {"quantity", "20000"}}}}};
  auto moved = owner.push_one(restock_again);
  expect_outcome(moved, "accepted");
  EXPECT_EQ(moved["entityId"], item);
  // The movement is stored under the operation's id, so each restock makes its own row.
  auto movement = owner.entity("inventory_movement", restock_again.id);
  ASSERT_TRUE(movement);
  EXPECT_EQ(movement->document["itemId"], item);
  EXPECT_EQ(movement->document["quantity"], "20000");
  // A supply with one known line and one unknown line is rejected as a whole.
  expect_outcome(owner.push_one({"dental.inventory.supply",
                                 {{"body", {{"lines", {{{"itemId", item}}, {{"itemId", new_id()}}}}}}}}),
                 "rejected", "ENTITY_NOT_FOUND");
}

// Only accepted effects append events, numbered 1, 2, 3 within the tenant. changes_after(scope,
// after, limit) pages through the events.
TEST(SyncPush, AcceptedEffectsAppendToTheTenantChangeLog) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  const std::int64_t t = svc.app().now() - 10'000;
  const std::string patient = new_id();
  Op create = patient_create(patient, {{"name", "Maha"}, {"phone", "0591"}}, t);
  Op update = patient_update(patient, {{"phone", "0592"}}, t + 2000);
  Op stale = patient_update(patient, {{"phone", "0593"}}, t + 1000);  // conflicted: no event
  Op refused = patient_update(new_id(), {{"phone", "0594"}});         // rejected: no event
  Op remove{"dental.patient.delete", {{"partyId", patient}}};
  // Of the five operations, only the create, the update and the delete produce events.
  owner.push({create, update, stale, refused, remove});

  Repository repo(svc.app().database());
  auto events = repo.changes_after(owner.scope(), 0, 100);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event_id, 1);
  EXPECT_EQ(events[1].event_id, 2);
  EXPECT_EQ(events[2].event_id, 3);
  EXPECT_EQ(events[0].action, "upsert");
  // The create lists id, name and phone as its changed fields. The update lists only the field it
  // changed, and the delete lists none.
  EXPECT_EQ(events[0].changed_fields, (std::vector<std::string>{"id", "name", "phone"}));
  EXPECT_EQ(events[0].operation_id, create.id);
  EXPECT_EQ(events[0].entity_type, "patient");
  EXPECT_EQ(events[0].entity_id, patient);
  EXPECT_EQ(events[1].changed_fields, std::vector<std::string>{"phone"});
  EXPECT_EQ(events[1].operation_id, update.id);
  EXPECT_EQ(events[2].action, "delete");
  EXPECT_TRUE(events[2].changed_fields.empty());
  EXPECT_EQ(events[2].operation_id, remove.id);
  EXPECT_GE(events[2].created_at, t);

  // After event 1 with a limit of 1, the page holds event 2 only. After 3 there is nothing, and
  // the store tenant's scope sees none of these events.
  auto page = repo.changes_after(owner.scope(), 1, 1);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].event_id, 2);
  EXPECT_TRUE(repo.changes_after(owner.scope(), 3, 100).empty());
  EXPECT_TRUE(repo.changes_after(service::TrustedScope::of(svc.demo().store_tenant_id), 0, 100).empty());
}

// Three threads push at the same moment: the same operation twice, and a rival create of the same
// patient. Each round yields exactly one accepted, one duplicate and one conflicted result.
TEST(SyncPush, ConcurrentDeliveriesApplyOnce) {
  TestService svc;
  SyncClient owner(svc, svc.sign_in_owner(), svc.demo().dental_tenant_id);
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    const std::string patient = new_id();
    // The same operation twice, and a second operation creating the same entity.
    const Json same = owner.wire(patient_create(patient, {{"name", "same"}}));
    const Json rival = owner.wire(patient_create(patient, {{"name", "rival"}}));
    std::vector<Json> batches = {Json::array({same}), Json::array({same}), Json::array({rival})};
    std::vector<Response> responses(batches.size());
    // The latch releases all three threads together, so the deliveries actually overlap.
    std::latch start(static_cast<std::ptrdiff_t>(batches.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < batches.size(); ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Each thread writes only its own slot. All threads are joined before any response is
        // read.
        responses[i] = owner.push_raw(batches[i]);
      });
    for (auto& thread : threads) thread.join();

    std::map<std::string, int> outcomes;
    for (const auto& response : responses) {
      ASSERT_EQ(response.status, 200) << response.body;
      outcomes[response.json()["results"][0]["outcome"]]++;
    }
    // Exactly one create lands; the repeat is a duplicate or (when the rival landed first,
    // so both deliveries of `same` met an existing patient) of a conflicted first delivery.
    EXPECT_EQ(outcomes["accepted"], 1) << round;
    EXPECT_EQ(outcomes["duplicate"], 1) << round;
    EXPECT_EQ(outcomes["conflicted"], 1) << round;
  }
  // There is one event per round, for the single create that landed.
  EXPECT_EQ(Repository(svc.app().database()).changes_after(owner.scope(), 0, 1000).size(),
            static_cast<std::size_t>(kRounds));
}

}  // namespace
}  // namespace n6::test
