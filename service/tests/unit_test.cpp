// Unit tests of the pieces that need no network.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app.hpp"
#include "config_keys.hpp"
#include "permissions.hpp"
#include "rate_limit.hpp"
#include "router.hpp"
#include "security.hpp"
#include "test_support.hpp"

namespace n6::service {
namespace {

TEST(Router, MatchesPatternsAndReportsOtherMethods) {
  Router router;
  router.add("GET", "/tenant/roles", Access::Tenant, "", [](RequestContext&) { return Reply{}; });
  router.add("PATCH", "/tenant/roles/{id}", Access::Tenant, "", [](RequestContext&) { return Reply{}; });
  auto m = router.match("PATCH", "/tenant/roles/abc");
  ASSERT_NE(m.route, nullptr);
  EXPECT_EQ(m.params["id"], "abc");
  // HEAD is answered by the GET route on the same path.
  EXPECT_NE(router.match("HEAD", "/tenant/roles").route, nullptr);
  auto wrong = router.match("DELETE", "/tenant/roles/abc");
  EXPECT_EQ(wrong.route, nullptr);
  // When the path matches but the method does not, no route is returned, and allowed_methods lists
  // the methods registered for that path, here only PATCH.
  EXPECT_EQ(wrong.allowed_methods, std::vector<std::string>{"PATCH"});
  // A {id} parameter matches one segment only, so an extra segment matches nothing.
  EXPECT_EQ(router.match("GET", "/tenant/roles/abc/def").route, nullptr);
  // A trailing slash still matches the route without one.
  EXPECT_NE(router.match("GET", "/tenant/roles/").route, nullptr);
}

TEST(HttpUtil, PagingFollowsTheContract) {
  auto page_of = [](std::vector<std::pair<std::string, std::string>> query) {
    HttpRequest r;
    r.query = std::move(query);
    return http_util::parse_page(r);
  };
  EXPECT_EQ(page_of({}).offset, 0);
  EXPECT_EQ(page_of({}).limit, 20);
  // A limit of 0 or below falls back to the default 20 rather than failing.
  EXPECT_EQ(page_of({{"limit", "0"}}).limit, 20);
  EXPECT_EQ(page_of({{"limit", "-5"}}).limit, 20);
  // Limits above 100 are clamped to 100; for example, 101 becomes 100.
  EXPECT_EQ(page_of({{"limit", "101"}}).limit, 100);
  EXPECT_EQ(page_of({{"limit", "7"}, {"offset", "3"}}).offset, 3);
  // Offsets are stricter than limits: negative, non-numeric, exponent-form or too large for the
  // integer type all throw ApiError.
  EXPECT_THROW(page_of({{"offset", "-1"}}), ApiError);
  EXPECT_THROW(page_of({{"limit", "ten"}}), ApiError);
  EXPECT_THROW(page_of({{"offset", "1e3"}}), ApiError);
  EXPECT_THROW(page_of({{"offset", "99999999999999999999999"}}), ApiError);
}

TEST(HttpUtil, ReadsCookiesFromEveryCookieHeader) {
  HttpRequest r;
  // Two cookie headers are both searched, and the quotes around a value are removed.
  r.headers = {{"cookie", "a=1; orvane_csrf=xyz"}, {"cookie", "orvane_session=\"tok\""}};
  EXPECT_EQ(http_util::cookie(r, "orvane_csrf"), "xyz");
  EXPECT_EQ(http_util::cookie(r, "orvane_session"), "tok");
  // A cookie in no header yields an empty result.
  EXPECT_FALSE(http_util::cookie(r, "missing"));
}

TEST(Config, EveryNamedKeyHasADefault) {
  auto values = config::platform_defaults();
  for (const char* key : {"locale.code",
                          "locale.direction",
                          "locale.calendar",
                          "locale.numberingSystem",
                          "locale.timezone",
                          "terminology.en",
                          "terminology.ar",
                          "navigation.welcomeMessage",
                          "theme.mode",
                          "theme.colors",
                          "theme.typography.scale",
                          "theme.spacing.density",
                          "theme.border.radius",
                          "theme.branding",
                          "theme.displayFont",
                          "theme.surface.texture",
                          "theme.button.emphasis",
                          "theme.elevation.intensity",
                          "session.employeeAbsoluteTtlSeconds",
                          "roles.defaults",
                          "rules.definitions",
                          "currency.default",
                          "currency.exchangeRates",
                          "documents.numbering.sale",
                          "documents.numbering.purchase",
                          "documents.numbering.expense",
                          "ledger.defaultAccounts",
                          "features.modules.ledger",
                          "features.modules.inventory",
                          "features.modules.commercial",
                          "features.modules.dentalClinical",
                          "navigation.shellRouteIds",
                          "dental.treatmentCatalog",
                          "dental.specialtyCatalog",
                          "inventory.negativeStockPolicy",
                          "offline.authWindowHours",
                          "offline.v2",
                          "tax.defaultRateBps",
                          "platform.compatibilityVersion",
                          "ui.slots",
                          "customFields.definitions",
                          "notifications.oversell.enabled",
                          "notifications.approval.enabled",
                          "notifications.jobFailed.enabled",
                          "reporting.periodGroupingDefault"})
    EXPECT_TRUE(values.contains(key)) << key;
  EXPECT_EQ(values["locale.code"], "en");
  EXPECT_EQ(values["session.employeeAbsoluteTtlSeconds"], 86400);
  EXPECT_EQ(values["features.modules.dentalClinical"], false);
  // Four default roles, with owner first.
  EXPECT_EQ(values["roles.defaults"].size(), 4u);
  EXPECT_EQ(values["roles.defaults"][0]["slug"], "owner");
  EXPECT_EQ(values["rules.definitions"]["rules"], Json::array());
}

TEST(Config, UserLayerAcceptsOnlyUserKeysAndValidValues) {
  // A truthy result means the value is refused: for locale.code, "ar" passes while "fr" and the
  // number 3 do not.
  EXPECT_FALSE(config::validate_user_value("locale.code", "ar"));
  EXPECT_TRUE(config::validate_user_value("locale.code", "fr"));
  EXPECT_TRUE(config::validate_user_value("locale.code", 3));
  EXPECT_FALSE(config::validate_user_value("locale.direction", "rtl"));
  EXPECT_TRUE(config::validate_user_value("navigation.welcomeMessage", ""));
  EXPECT_FALSE(config::validate_user_value("notifications.oversell.enabled", false));
  // The third argument's locale.code "en" wins over the second's "ar", and its currency.default is
  // dropped. The dental template turns on the dental module.
  auto resolved = config::resolve("dental", {{"locale.code", "ar"}},
                                  {{"locale.code", "en"}, {"currency.default", "USD"}});
  EXPECT_EQ(resolved["locale.code"], "en");                      // user layer wins for user keys
  EXPECT_EQ(resolved["currency.default"], "ILS");                // not a user key: ignored
  EXPECT_EQ(resolved["features.modules.dentalClinical"], true);  // template layer
}

TEST(Config, EmployeeLifetimeTakesOnlyTheFourValues) {
  // Only listed lifetimes pass through, such as 28800 and 2592000. Any other value gives the
  // second argument if one is passed, and otherwise 86400, even for a non-number like "8h".
  EXPECT_EQ(config::employee_ttl_seconds(28800), 28800);
  EXPECT_EQ(config::employee_ttl_seconds(2592000), 2592000);
  EXPECT_EQ(config::employee_ttl_seconds(1000), 86400);
  EXPECT_EQ(config::employee_ttl_seconds(1000, 604800), 604800);
  EXPECT_EQ(config::employee_ttl_seconds("8h"), 86400);
}

TEST(Permissions, BuiltInRolesUseOnlyKnownPermissions) {
  ASSERT_EQ(permissions::built_in_roles().size(), 4u);
  for (const auto& role : permissions::built_in_roles())
    for (const auto& p : role.permissions) EXPECT_TRUE(permissions::is_known(p)) << role.slug << " " << p;
  // The owner holds every known permission, while cashier lacks tenant:manage-permissions.
  EXPECT_EQ(permissions::built_in_role("owner")->permissions.size(), permissions::all().size());
  const auto& cashier = permissions::built_in_role("cashier")->permissions;
  EXPECT_EQ(std::count(cashier.begin(), cashier.end(), "tenant:manage-permissions"), 0);
}

TEST(Security, TokensUuidsAndHashes) {
  auto a = security::random_token(32), b = security::random_token(32);
  EXPECT_NE(a, b);
  // Two calls give different tokens of the same length.
  EXPECT_EQ(a.size(), 43u);  // 256 bits in base64url
  EXPECT_TRUE(security::is_uuid(security::uuid_v4()));
  // Takes a millisecond timestamp; character 14 holds the version digit.
  auto v7 = security::uuid_v7(1700000000000);
  EXPECT_TRUE(security::is_uuid(v7));
  EXPECT_EQ(v7[14], '7');
  auto digits = security::random_digits(8);
  EXPECT_EQ(digits.size(), 8u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  // RFC 4231 test case 2.
  std::string key = "Jefe";
  EXPECT_EQ(security::hmac_sha256_hex({key.begin(), key.end()}, "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(security::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Passes the cost parameters explicitly, and the result is an argon2id hash string.
  auto hash = security::hash_password("correct horse battery", {1024, 1, 1});
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(security::verify_password(hash, "correct horse battery"));
  EXPECT_FALSE(security::verify_password(hash, "correct horse battery!"));
  // A stored value that is not such a hash never verifies, even against identical text.
  EXPECT_FALSE(security::verify_password("plain", "plain"));
}

TEST(Security, ServerSecretIsCreatedOnceWithMode0600) {
  n6::test::TempDir dir;
  auto path = dir.path() / "secret";
  auto first = security::load_or_create_secret(path);
  auto second = security::load_or_create_secret(path);
  // The second call loads the file the first created instead of making a new secret.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), 32u);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::chmod(path.c_str(), 0644);
  security::load_or_create_secret(path);
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RateLimiter, SlidingWindow) {
  // Three hits per key in any 1000 ms window. The fourth hit at 30 is refused. The key stays
  // blocked at 999 because the hit at 0 is still inside the window, and is free at 1001 once it
  // has left. Other keys are counted apart.
  RateLimiter limiter(3, 1000);
  EXPECT_TRUE(limiter.try_acquire("k", 0));
  EXPECT_TRUE(limiter.try_acquire("k", 10));
  EXPECT_TRUE(limiter.try_acquire("k", 20));
  EXPECT_FALSE(limiter.try_acquire("k", 30));
  EXPECT_TRUE(limiter.blocked("k", 999));
  EXPECT_FALSE(limiter.blocked("k", 1001));
  EXPECT_TRUE(limiter.try_acquire("other", 30));
  EXPECT_GE(limiter.retry_after_seconds("k", 30), 1);
}

TEST(Store, MigrationsAreNumberedAndIdempotent) {
  n6::test::TempDir dir;
  auto path = (dir.path() / "db.sqlite").string();
  {
    Store store(path, 1);
    // Migrating a new file and migrating the same file after reopening give the same result, 2, so
    // rerunning migrations changes nothing.
    EXPECT_EQ(store.migrate(), 2);
  }
  Store again(path, 1);
  EXPECT_EQ(again.migrate(), 2);
  EXPECT_TRUE(again.ping());
}

}  // namespace
}  // namespace n6::service
