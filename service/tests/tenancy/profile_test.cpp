// The clinic profile over real HTTP.
#include <gtest/gtest.h>

#include "support/test_service.hpp"

namespace n6::test {
namespace {

// Every request in this file goes to this one path: GET reads the current tenant's profile and
// PATCH changes it, with the tenant chosen by the session's tenant header.
constexpr const char* kProfile = "/api/v1/tenant/profile";

// A cashier may read the profile but not change it. The owner's PATCH is trimmed and saved. The
// saved name then shows in the owner's memberships, and the other clinic is not touched.
TEST(Profile, ReadByMembersChangedWithConfigurationManage) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  auto employee = svc.sign_in_employee();  // a cashier: tenant:read, no configuration:manage
  const auto dental = svc.demo().dental_tenant_id;
  auto read = svc.call("GET", kProfile, employee.headers(dental));
  ASSERT_EQ(read.status, 200) << read.body;
  // The whole object is compared, so the fresh demo clinic must have exactly these six fields:
  // null phone, city and region, and ILS as the currency.
  EXPECT_EQ(read.json(), (Json{{"tenantId", dental},
                               {"displayName", "N6 Demo Dental Clinic"},
                               {"phone", nullptr},
                               {"city", nullptr},
                               {"region", nullptr},
                               {"defaultCurrency", "ILS"}}));
  // The 403 body names the missing permission under details.requiredPermission. Reading needs
  // something the cashier holds, but changing needs configuration:manage.
  auto refused = svc.call("PATCH", kProfile, employee.headers(dental), R"({"city":"Nablus"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json()["details"]["requiredPermission"], "configuration:manage");

  // Values are trimmed before they are saved. "  Smile Clinic " comes back as "Smile Clinic", and
  // the all-space region "   " is trimmed to nothing and stored as null, not as an empty string.
  auto saved = svc.call("PATCH", kProfile, owner.headers(dental),
                        Json{{"displayName", "  Smile Clinic "},
                             {"phone", " 0599 123 456 "},
                             {"city", "Nablus"},
                             {"region", "   "}}
                            .dump());
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["displayName"], "Smile Clinic");
  EXPECT_EQ(saved.json()["phone"], "0599 123 456");
  EXPECT_TRUE(saved.json()["region"].is_null());
  // A fresh GET equals the PATCH response, so the PATCH reply is the stored row and not just an
  // echo of the request.
  EXPECT_EQ(svc.call("GET", kProfile, owner.headers(dental)).json(), saved.json());
  // The new name is the one memberships show; the other clinic is untouched.
  auto memberships = svc.call("GET", "/api/v1/auth/memberships", owner.headers()).json()["memberships"];
  EXPECT_EQ(memberships[0]["tenantDisplayName"], "Smile Clinic");
  // The store tenant keeps its seeded name, which shows that the update wrote only the row of the
  // tenant in the header.
  EXPECT_EQ(svc.call("GET", kProfile, owner.headers(svc.demo().store_tenant_id)).json()["displayName"],
            "N6 Demo Store");
  // A field left out stays; null clears.
  auto cleared = svc.call("PATCH", kProfile, owner.headers(dental), R"({"phone":null})").json();
  EXPECT_TRUE(cleared["phone"].is_null());
  // City was set by the earlier owner PATCH. It survives this PATCH, which names only phone, so a
  // missing key means "leave as is", unlike an explicit null.
  EXPECT_EQ(cleared["city"], "Nablus");
}

TEST(Profile, ChangesThatAreRefused) {
  TestService svc;
  auto owner = svc.sign_in_owner();
  const auto dental = svc.demo().dental_tenant_id;
  struct Case {
    const char* body;
    const char* message;
  };
  // Each body must give 400 with exactly this message. Unknown keys are ignored, so
  // {"unknown":"x"} counts as empty. A null displayName is treated like a blank one: the name
  // can't be cleared.
  const Case cases[] = {
      {"{}", "At least one field is required"},
      {R"({"unknown":"x"})", "At least one field is required"},
      {R"({"displayName":"   "})", "displayName must be 1 to 255 characters"},
      {R"({"displayName":null})", "displayName must be 1 to 255 characters"},
      {R"({"phone":12})", "phone must be a string"},
      {R"({"defaultCurrency":"EUR"})", "defaultCurrency must be ILS, USD or JOD"},
  };
  for (const auto& c : cases) {
    auto r = svc.call("PATCH", kProfile, owner.headers(dental), c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(r.json()["message"], c.message) << c.body;
  }
  // The name is one character over 255, and a 65-character phone is refused too. Two fieldErrors
  // entries show that every field is checked and all errors are reported, rather than stopping at
  // the first.
  Json too_long = {{"displayName", std::string(256, 'a')}, {"phone", std::string(65, '1')}};
  auto r = svc.call("PATCH", kProfile, owner.headers(dental), too_long.dump());
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["fieldErrors"].size(), 2u);
  // Nothing was written by the refused changes; a valid currency is.
  auto usd = svc.call("PATCH", kProfile, owner.headers(dental), R"({"defaultCurrency":"USD"})").json();
  EXPECT_EQ(usd["defaultCurrency"], "USD");
  // The displayName is still the seeded one, so none of the refused bodies wrote anything before
  // it was rejected.
  EXPECT_EQ(usd["displayName"], "N6 Demo Dental Clinic");
}

}  // namespace
}  // namespace n6::test
