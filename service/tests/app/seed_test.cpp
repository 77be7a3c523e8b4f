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

}  // namespace
}  // namespace n6::test
