// The demo seed.
#include <gtest/gtest.h>

#include "auth/auth_repository.hpp"
#include "demo/seed.hpp"
#include "support/test_service.hpp"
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

}  // namespace
}  // namespace n6::test
