// The demo seed.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "auth/auth_repository.hpp"
#include "demo/seed.hpp"
#include "sync/sync_client.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::test {
namespace {

TEST(Seed, AFailureHalfWayLeavesNoClinicWithoutItsOwner) {
  TempDir dir;
  TestDatabase database(dir.path());
  service::ServiceOptions options;
  options.db = database.location();
  options.secret_path = dir.path() / "clinic.secret";
  options.argon2 = {1024, 1, 1};
  service::App app(options);
  service::tenancy::Repository tenancy(app.database());
  // The store's slug is taken: the seed fails after the clinic was made, before its owner.
  tenancy.create_tenant("demo-store", "Taken", "general", "Main", app.now());
  EXPECT_ANY_THROW(service::seed_demo(app));
  EXPECT_FALSE(tenancy.tenant_by_slug("demo-dental"));
  EXPECT_FALSE(service::auth::Repository(app.database()).find_user_by_email("owner@demo-dental.n6.test"));
}

TEST(Seed, TheClinicsStaffSignInWithTheirOwnCodes) {
  TestService svc;
  const auto dental = svc.demo().dental_tenant_id;
  struct Staff {
    std::string code;
    const char* role;
  };
  for (const auto& staff :
       {Staff{svc.demo().employee_code, "cashier"}, Staff{svc.demo().manager_code, "manager"},
        Staff{svc.demo().viewer_code, "viewer"}}) {
    auto r = svc.login({{"activationCode", staff.code}});
    ASSERT_EQ(r.status, 200) << staff.role << " " << r.body;
    auto session = svc.session_from(r);
    EXPECT_EQ(svc.call("GET", "/api/v1/tenant/permissions", session.headers(dental)).json()["role"],
              staff.role);
  }
  // Seeding again gives each a new code and adds nobody.
  auto again = service::seed_demo(svc.app());
  EXPECT_TRUE(again.existed);
  EXPECT_NE(again.manager_code, svc.demo().manager_code);
  EXPECT_EQ(svc.login({{"activationCode", svc.demo().manager_code}}).status, 401);
  EXPECT_EQ(svc.login({{"activationCode", again.viewer_code}}).status, 200);
  auto owner =
      svc.session_from(svc.login({{"email", again.owner_email}, {"password", again.owner_password}}));
  EXPECT_EQ(svc.call("GET", "/api/v1/tenant/members", owner.headers(dental)).json()["total"], 4);
}

// The demo clinic's patients as the desktop meets them: listed by the patients call, in the
// replica's bootstrap and in its pull from the start of the change log. Seeding again adds no
// copies and leaves the patients the clinic changed or deleted as they are.
TEST(Seed, TheDemoPatientsAreMadeOnceAndReachTheReplica) {
  TestServiceOptions options;
  options.demo_records = service::DemoRecords::All;
  TestService svc(options);
  const auto dental = svc.demo().dental_tenant_id;
  const std::string patients = "/api/v1/tenant/dental/patients";
  auto owner_of = [&](const DemoCredentials& demo) {
    auto r = svc.login({{"email", demo.owner_email}, {"password", demo.owner_password}});
    EXPECT_EQ(r.status, 200) << r.body;
    return SyncClient(svc, svc.session_from(r), dental);
  };
  auto list = [&](SyncClient& owner) {
    auto r = svc.call("GET", patients + "?limit=100", owner.session().headers(dental));
    EXPECT_EQ(r.status, 200) << r.body;
    const Json answer = r.json();
    std::map<std::string, Json> by_name;
    for (const auto& p : answer["patients"]) by_name[p["name"].get<std::string>()] = p;
    EXPECT_EQ(answer["total"], by_name.size());
    return by_name;
  };
  auto latest_event = [&](SyncClient& owner) {
    auto r = svc.call("GET", "/api/v1/tenant/sync/dental/status", owner.session().headers(dental));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["latestEventId"];
  };

  auto owner = owner_of(svc.demo());
  auto listed = list(owner);
  ASSERT_EQ(listed.size(), 14u);
  EXPECT_EQ(listed.at("أحمد خليل")["phone"], "0599123456");
  EXPECT_EQ(listed.at("محمد العلي")["conditionNames"], Json({"Diabetes", "ضغط الدم"}));
  EXPECT_EQ(listed.at("خالد منصور")["age"], nullptr);
  EXPECT_EQ(listed.at("هدى سلامة")["gender"], nullptr);
  EXPECT_EQ(listed.at("Daniel Ortiz")["phone"], nullptr);
  std::set<std::string> ids;
  for (const auto& [name, p] : listed) {
    ids.insert(p["partyId"].get<std::string>());
    // A phone the patient form can keep when the patient is edited: 3 to 15 ASCII digits.
    if (!p["phone"].is_null()) {
      EXPECT_TRUE(std::regex_match(p["phone"].get<std::string>(), std::regex("[0-9]{3,15}"))) << name;
    }
  }

  auto bootstrap =
      owner.post("/tenant/sync/dental/bootstrap",
                 {{"deviceId", owner.device()}, {"entity", "patient"}, {"cursor", nullptr}, {"limit", 100}});
  ASSERT_EQ(bootstrap.status, 200) << bootstrap.body;
  const Json page = bootstrap.json();
  EXPECT_EQ(page["done"], true);
  std::set<std::string> bootstrapped;
  for (const auto& row : page["rows"]) bootstrapped.insert(row["id"].get<std::string>());
  EXPECT_EQ(bootstrapped, ids);
  auto pull = owner.post("/tenant/sync/dental/pull",
                         {{"deviceId", owner.device()}, {"cursor", "w2:0"}, {"protocol", 2}, {"limit", 200}});
  ASSERT_EQ(pull.status, 200) << pull.body;
  std::set<std::string> pulled;
  const Json changes = pull.json()["changes"];
  for (const auto& change : changes)
    if (change["entityType"] == "patient" && change["op"] == "upsert")
      pulled.insert(change["entityId"].get<std::string>());
  EXPECT_EQ(pulled, ids);

  // Seeding again finds every demo patient: no copies, no new change-log events.
  const Json latest = latest_event(owner);
  auto again = service::seed_demo(svc.app());
  EXPECT_TRUE(again.existed);
  auto reseeded = owner_of(again);
  EXPECT_EQ(list(reseeded).size(), 14u);
  EXPECT_EQ(latest_event(reseeded), latest);

  // A demo patient the clinic renamed keeps its name, one it deleted stays deleted.
  const std::string renamed = listed.at("أحمد خليل")["partyId"];
  const std::string deleted = listed.at("Emma Schneider")["partyId"];
  auto r = svc.call("PATCH", patients + "/" + renamed, reseeded.session().headers(dental),
                    Json{{"name", "أحمد خليل سعيد"}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  r = svc.call("DELETE", patients + "/" + deleted, reseeded.session().headers(dental));
  ASSERT_EQ(r.status, 204) << r.body;
  auto third = owner_of(service::seed_demo(svc.app()));
  listed = list(third);
  EXPECT_EQ(listed.size(), 13u);
  EXPECT_TRUE(listed.contains("أحمد خليل سعيد"));
  EXPECT_FALSE(listed.contains("أحمد خليل"));
  EXPECT_FALSE(listed.contains("Emma Schneider"));
}

}  // namespace
}  // namespace n6::test
