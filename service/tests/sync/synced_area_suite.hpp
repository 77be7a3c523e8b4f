// The cases every synced area passes, over real HTTP on the test's store (SQLite, or PostgreSQL
// when N6_TEST_POSTGRES_URL is set): the online create and its retries, a pushed operation
// applied once however often and however concurrently it arrives, fields merged by their
// clocks, pulls and bootstrap pages built from the change log, the own-patients scope of what is
// read and of what is pushed, and a refused delete. An area instantiates the suite with a class that knows
// its calls:
//
//   static constexpr AreaNames kNames;                 entity type, fields, how rows are answered
//   Area(TestService&, SyncClient&);                   acts as that member (makes what rows need)
//   Json body(int n);                                  a valid create body, different for each n
//   Json value_a(int n), value_b(int n);               valid values of the two fields
//   Response create_online(id, body);                  the online create of that id
//   std::vector<Response> rival_creates(id, body);     creates of that id that must conflict
//   std::optional<Json> fetch_online(id);              the live row as the online calls read it
//   Op push_create(id, body, hlc_ms), push_update(id, fields, hlc_ms), push_delete(id);
//   RefusedDelete refuse_delete(id);                   makes the row undeletable, tries both ways
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "sync/sync_client.hpp"

namespace n6::test {

struct AreaNames {
  const char* entity_type;  // the replica's entity type
  const char* field_a;      // two fields a push may edit
  const char* field_b;
  const char* id_field;    // the field of a row's id in the online answers
  const char* answer_key;  // the member of a create's answer that holds the row
  // Whether the rows belong to patients; rows of no patient are everyone's under any scope.
  bool of_patients = true;
};

struct RefusedDelete {
  Response online;   // the online delete's answer
  Json pushed;       // the pushed delete's result
  int status = 0;    // what the online delete must answer
  std::string code;  // and its code
  std::string pushed_code;
};

inline Json replica_status(TestService& svc, SyncClient& desk) {
  auto r = svc.call("GET", "/api/v1/tenant/sync/dental/status", desk.session().headers(desk.tenant()));
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json();
}

inline Json bootstrap_rows(SyncClient& desk, const std::string& entity_type) {
  auto r = desk.post("/tenant/sync/dental/bootstrap", {{"deviceId", desk.device()}, {"entity", entity_type}});
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json()["rows"];
}

// The pull's changes of one entity type, from the start of the log.
inline std::vector<Json> pulled_changes(SyncClient& desk, const std::string& entity_type) {
  auto r = desk.post("/tenant/sync/dental/pull", {{"deviceId", desk.device()}, {"cursor", "0"}});
  EXPECT_EQ(r.status, 200) << r.body;
  const Json answer = r.json();  // kept: a range over a member of a temporary outlives it
  std::vector<Json> out;
  for (const auto& change : answer["changes"])
    if (change["entityType"] == entity_type) out.push_back(change);
  return out;
}

template <typename Area>
class SyncedAreaSuite : public ::testing::Test {
 protected:
  static Json answered(const Response& r) { return r.json()[Area::kNames.answer_key]; }
  std::int64_t live_count() {
    return replica_status(svc, desk)["entityCounts"].value(Area::kNames.entity_type, std::int64_t{-1});
  }
  std::vector<service::sync::ChangeEvent> events_of(const std::string& id) {
    std::vector<service::sync::ChangeEvent> out;
    for (auto& e : service::sync::Repository(svc.app().database()).changes_after(desk.scope(), 0, 1000))
      if (e.entity_id == id) out.push_back(std::move(e));
    return out;
  }

  TestService svc;
  SyncClient desk{svc, svc.sign_in_owner(), svc.demo().dental_tenant_id};
  Area area{svc, desk};
};

TYPED_TEST_SUITE_P(SyncedAreaSuite);

TYPED_TEST_P(SyncedAreaSuite, ARetriedOnlineCreateAnswersTheFirstRowAndAnotherBodyConflicts) {
  auto& area = this->area;
  const std::string id = new_id();
  const Json body = area.body(1);
  auto created = area.create_online(id, body);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json first = TestFixture::answered(created);
  EXPECT_EQ(first.value(TypeParam::kNames.id_field, ""), id);
  auto again = area.create_online(id, body);
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(TestFixture::answered(again), first);

  for (const auto& rival : area.rival_creates(id, body)) {
    EXPECT_EQ(rival.status, 409) << rival.body;
    EXPECT_EQ(rival.json()["code"], "CONFLICT");
  }
  EXPECT_EQ(this->live_count(), 1);
  EXPECT_EQ(area.fetch_online(id), first);
}

TYPED_TEST_P(SyncedAreaSuite, APushedOperationAppliesOnceHoweverOftenAndConcurrentlyItArrives) {
  auto& area = this->area;
  const std::string id = new_id();
  const Op create = area.push_create(id, area.body(1), std::nullopt);
  EXPECT_EQ(this->desk.push_one(create)["outcome"], "accepted");
  auto repeat = this->desk.push_one(create);
  EXPECT_EQ(repeat["outcome"], "duplicate") << repeat.dump();
  EXPECT_EQ(repeat["originalOutcome"], "accepted");
  EXPECT_EQ(repeat["entityId"], id);

  // The same update from two connections at once: one applies it, the other answers from it.
  const Op update = area.push_update(id, {{TypeParam::kNames.field_a, area.value_a(2)}}, std::nullopt);
  std::vector<std::string> outcomes(2);
  std::latch start(2);
  std::vector<std::thread> deliveries;
  for (int i = 0; i < 2; ++i)
    deliveries.emplace_back([&, i] {
      start.arrive_and_wait();
      outcomes[static_cast<std::size_t>(i)] =
          this->desk.push_one(update)["outcome"].template get<std::string>();
    });
  for (auto& delivery : deliveries) delivery.join();
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"accepted", "duplicate"}));

  EXPECT_EQ(this->live_count(), 1);
  const auto events = this->events_of(id);
  ASSERT_EQ(events.size(), 2u);  // the create and the update, once each
  EXPECT_EQ(events[1].changed_fields, std::vector<std::string>{TypeParam::kNames.field_a});
  EXPECT_EQ(area.fetch_online(id).value_or(Json())[TypeParam::kNames.field_a], area.value_a(2));
}

TYPED_TEST_P(SyncedAreaSuite, EachFieldKeepsItsNewestWrite) {
  auto& area = this->area;
  const std::string id = new_id();
  const std::int64_t t = this->svc.app().now() - 60'000;
  ASSERT_EQ(this->desk.push_one(area.push_create(id, area.body(1), t))["outcome"], "accepted");
  ASSERT_EQ(this->desk.push_one(
                area.push_update(id, {{TypeParam::kNames.field_a, area.value_a(2)}}, t + 2000))["outcome"],
            "accepted");
  // Older than the stored A, newer than the stored B: B lands, A is reported and kept.
  auto late = this->desk.push_one(area.push_update(
      id, {{TypeParam::kNames.field_a, area.value_a(3)}, {TypeParam::kNames.field_b, area.value_b(3)}},
      t + 1000));
  EXPECT_EQ(late["outcome"], "accepted") << late.dump();
  ASSERT_EQ(late["fieldConflicts"].size(), 1u) << late.dump();
  EXPECT_EQ(late["fieldConflicts"][0]["field"], TypeParam::kNames.field_a);
  auto row = area.fetch_online(id);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[TypeParam::kNames.field_a], area.value_a(2));
  EXPECT_EQ((*row)[TypeParam::kNames.field_b], area.value_b(3));
  EXPECT_EQ(this->events_of(id).back().changed_fields, std::vector<std::string>{TypeParam::kNames.field_b});
}

TYPED_TEST_P(SyncedAreaSuite, PullsAndBootstrapPagesFollowTheChangeLog) {
  auto& area = this->area;
  const std::string kept = new_id();
  const std::string removed = new_id();
  ASSERT_EQ(area.create_online(kept, area.body(1)).status, 201);
  ASSERT_EQ(this->desk.push_one(area.push_create(removed, area.body(2), std::nullopt))["outcome"],
            "accepted");
  auto rows = bootstrap_rows(this->desk, TypeParam::kNames.entity_type);
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  for (const auto& row : rows) {
    EXPECT_TRUE(row["createdAt"].is_string()) << row.dump();
    EXPECT_TRUE(row.contains(TypeParam::kNames.field_a)) << row.dump();
  }
  ASSERT_EQ(this->desk.push_one(area.push_delete(removed))["outcome"], "accepted");

  std::map<std::string, Json> last;  // entity id → its change
  for (auto& change : pulled_changes(this->desk, TypeParam::kNames.entity_type))
    last[change["entityId"].template get<std::string>()] = change;
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[kept]["op"], "upsert");
  EXPECT_EQ(last[kept]["payload"]["id"], kept);
  EXPECT_EQ(last[kept]["payload"][TypeParam::kNames.field_a], area.body(1)[TypeParam::kNames.field_a]);
  EXPECT_EQ(last[removed]["op"], "delete");
  EXPECT_TRUE(last[removed]["payload"].is_null());
  rows = bootstrap_rows(this->desk, TypeParam::kNames.entity_type);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], kept);
  EXPECT_EQ(this->live_count(), 1);
}

TYPED_TEST_P(SyncedAreaSuite, AnOwnPatientsRoleSeesOnlyTheRowsOfItsPatients) {
  auto& svc = this->svc;
  const std::string tenant = this->desk.tenant();
  set_role_permissions(svc, tenant, "cashier", {"party:read", "party:manage", "sync:read", "sync:write"});
  set_patient_scope(svc, tenant, "cashier", "own");
  SyncClient cashier_desk(svc, svc.sign_in_employee(), tenant);
  TypeParam cashier(svc, cashier_desk);
  const std::string others = new_id();
  const std::string own = new_id();
  ASSERT_EQ(this->area.create_online(others, this->area.body(1)).status, 201);
  ASSERT_EQ(cashier_desk.push_one(cashier.push_create(own, cashier.body(2), std::nullopt))["outcome"],
            "accepted");

  auto rows = bootstrap_rows(cashier_desk, TypeParam::kNames.entity_type);
  if (!TypeParam::kNames.of_patients) {
    EXPECT_EQ(rows.size(), 2u) << rows.dump();
    EXPECT_TRUE(cashier.fetch_online(others));
    EXPECT_TRUE(cashier.fetch_online(own));
    return;
  }
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0]["id"], own);
  EXPECT_EQ(replica_status(svc, cashier_desk)["entityCounts"][TypeParam::kNames.entity_type], 1);
  std::set<std::string> pulled;
  for (const auto& change : pulled_changes(cashier_desk, TypeParam::kNames.entity_type))
    pulled.insert(change["entityId"].template get<std::string>());
  EXPECT_EQ(pulled, std::set<std::string>{own});
  EXPECT_FALSE(cashier.fetch_online(others));
  EXPECT_TRUE(cashier.fetch_online(own));
  // Everyone else sees both.
  EXPECT_EQ(bootstrap_rows(this->desk, TypeParam::kNames.entity_type).size(), 2u);
}

// Under "own", a pushed change reaches only rows of the member's patients: one that names a row
// of another member's patient is answered exactly as one that names no row at all, and leaves
// the row as it was. The changes to another's row are built by that row's own area (they name
// its patient) and pushed by the member.
TYPED_TEST_P(SyncedAreaSuite, AnOwnPatientsRolePushesOnlyToTheRowsOfItsPatients) {
  auto& svc = this->svc;
  auto& area = this->area;
  const std::string tenant = this->desk.tenant();
  set_role_permissions(svc, tenant, "cashier", {"party:read", "party:manage", "sync:read", "sync:write"});
  set_patient_scope(svc, tenant, "cashier", "own");
  SyncClient cashier_desk(svc, svc.sign_in_employee(), tenant);
  TypeParam cashier(svc, cashier_desk);
  const std::string others = new_id();
  const std::string own = new_id();
  ASSERT_EQ(area.create_online(others, area.body(1)).status, 201);
  ASSERT_EQ(cashier_desk.push_one(cashier.push_create(own, cashier.body(2), std::nullopt))["outcome"],
            "accepted");
  const Json before = area.fetch_online(others).value_or(Json());
  ASSERT_TRUE(before.is_object());
  if (!TypeParam::kNames.of_patients) {
    // Rows of no patient are everyone's: the member changes another's row like its own.
    const Json result = cashier_desk.push_one(
        area.push_update(others, {{TypeParam::kNames.field_a, area.value_a(4)}}, std::nullopt));
    EXPECT_EQ(result["outcome"], "accepted") << result.dump();
    EXPECT_EQ(area.fetch_online(others).value_or(Json())[TypeParam::kNames.field_a], area.value_a(4));
    return;
  }
  // What a change of a row that is not there gets, from a member who sees every patient.
  const Json unknown = this->desk.push_one(
      area.push_update(new_id(), {{TypeParam::kNames.field_a, area.value_a(3)}}, std::nullopt));
  ASSERT_EQ(unknown["outcome"], "rejected") << unknown.dump();

  struct Case {
    const char* what;
    Op op;
    bool applies;
  };
  const std::vector<Case> cases{
      {"update of another's row",
       area.push_update(others, {{TypeParam::kNames.field_a, area.value_a(4)}}, std::nullopt), false},
      {"create over the id of another's row", cashier.push_create(others, cashier.body(5), std::nullopt),
       false},
      {"delete of another's row", area.push_delete(others), false},
      {"update of an own row",
       cashier.push_update(own, {{TypeParam::kNames.field_a, cashier.value_a(6)}}, std::nullopt), true},
      {"delete of an own row", cashier.push_delete(own), true},
  };
  for (const auto& c : cases) {
    const Json result = cashier_desk.push_one(c.op);
    if (c.applies) {
      EXPECT_EQ(result["outcome"], "accepted") << c.what << ": " << result.dump();
      continue;
    }
    EXPECT_EQ(result["outcome"], "rejected") << c.what << ": " << result.dump();
    EXPECT_EQ(result["code"], unknown["code"]) << c.what;
    EXPECT_EQ(result["reason"], unknown["reason"]) << c.what;
    EXPECT_FALSE(result.contains("conflictId") && !result["conflictId"].is_null()) << c.what;
  }
  EXPECT_EQ(area.fetch_online(others), before);
  EXPECT_EQ(this->events_of(others).size(), 1u);  // its create only
  EXPECT_EQ(this->events_of(own).back().action, "delete");
}

TYPED_TEST_P(SyncedAreaSuite, ARefusedDeleteLeavesTheRowOnlineAndPushed) {
  auto& area = this->area;
  const std::string id = new_id();
  ASSERT_EQ(area.create_online(id, area.body(1)).status, 201);
  const Json before = area.fetch_online(id).value_or(Json());
  const RefusedDelete refused = area.refuse_delete(id);
  EXPECT_EQ(refused.online.status, refused.status) << refused.online.body;
  EXPECT_EQ(refused.online.json()["code"], refused.code);
  EXPECT_EQ(refused.pushed["outcome"], "rejected") << refused.pushed.dump();
  EXPECT_EQ(refused.pushed["code"], refused.pushed_code);
  EXPECT_EQ(area.fetch_online(id), before);
  EXPECT_EQ(this->live_count(), 1);
  for (const auto& e : this->events_of(id)) EXPECT_NE(e.action, "delete");
}

REGISTER_TYPED_TEST_SUITE_P(SyncedAreaSuite, ARetriedOnlineCreateAnswersTheFirstRowAndAnotherBodyConflicts,
                            APushedOperationAppliesOnceHoweverOftenAndConcurrentlyItArrives,
                            EachFieldKeepsItsNewestWrite, PullsAndBootstrapPagesFollowTheChangeLog,
                            AnOwnPatientsRoleSeesOnlyTheRowsOfItsPatients,
                            AnOwnPatientsRolePushesOnlyToTheRowsOfItsPatients,
                            ARefusedDeleteLeavesTheRowOnlineAndPushed);

}  // namespace n6::test
