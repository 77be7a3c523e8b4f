// Configuration keys and defaults, and the permission table.
#include <gtest/gtest.h>

#include "configuration/config_keys.hpp"
#include "tenancy/permissions.hpp"

namespace n6::service {
namespace {

// platform_defaults must contain every listed key. A few values are pinned: locale "en", an
// employee lifetime of 86400 seconds (which the Session tests rely on), the dental clinical module
// off, four default roles with owner first, and an empty rules array.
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
  EXPECT_EQ(values["roles.defaults"].size(), 4u);
  EXPECT_EQ(values["roles.defaults"][0]["slug"], "owner");
  EXPECT_EQ(values["rules.definitions"]["rules"], Json::array());
}

TEST(Config, UserLayerAcceptsOnlyUserKeysAndValidValues) {
  // validate_user_value gives a truthy result when it rejects a value. "ar" passes, while "fr" and
  // the number 3 are rejected.
  EXPECT_FALSE(config::validate_user_value("locale.code", "ar"));
  EXPECT_TRUE(config::validate_user_value("locale.code", "fr"));
  EXPECT_TRUE(config::validate_user_value("locale.code", 3));
  EXPECT_FALSE(config::validate_user_value("locale.direction", "rtl"));
  // An empty welcome message is rejected, but false is accepted for the notification key.
  EXPECT_TRUE(config::validate_user_value("navigation.welcomeMessage", ""));
  EXPECT_FALSE(config::validate_user_value("notifications.oversell.enabled", false));
  // The third argument's locale "en" beats the second's "ar". Its currency "USD" is dropped
  // because currency is not a user key, leaving "ILS". The "dental" template switches on the
  // clinical module, which the platform default leaves off.
  auto resolved = config::resolve("dental", {{"locale.code", "ar"}},
                                  {{"locale.code", "en"}, {"currency.default", "USD"}});
  EXPECT_EQ(resolved["locale.code"], "en");                      // user layer wins for user keys
  EXPECT_EQ(resolved["currency.default"], "ILS");                // not a user key: ignored
  EXPECT_EQ(resolved["features.modules.dentalClinical"], true);  // template layer
}

// employee_ttl_seconds keeps 28800 and 2592000 as given. For 1000, which is not allowed, it falls
// back to 86400, or to the second argument (604800) when one is passed. The string "8h" is not
// read as a duration and also falls back to 86400.
TEST(Config, EmployeeLifetimeTakesOnlyTheFourValues) {
  EXPECT_EQ(config::employee_ttl_seconds(28800), 28800);
  EXPECT_EQ(config::employee_ttl_seconds(2592000), 2592000);
  EXPECT_EQ(config::employee_ttl_seconds(1000), 86400);
  EXPECT_EQ(config::employee_ttl_seconds(1000, 604800), 604800);
  EXPECT_EQ(config::employee_ttl_seconds("8h"), 86400);
}

// There are four built-in roles, and each permission they hold must be a known one. The owner
// holds as many permissions as exist in all. The cashier does not hold tenant:manage-permissions.
TEST(Permissions, BuiltInRolesUseOnlyKnownPermissions) {
  ASSERT_EQ(permissions::built_in_roles().size(), 4u);
  for (const auto& role : permissions::built_in_roles())
    for (const auto& p : role.permissions) EXPECT_TRUE(permissions::is_known(p)) << role.slug << " " << p;
  EXPECT_EQ(permissions::built_in_role("owner")->permissions.size(), permissions::all().size());
  const auto& cashier = permissions::built_in_role("cashier")->permissions;
  EXPECT_EQ(std::count(cashier.begin(), cashier.end(), "tenant:manage-permissions"), 0);
}

}  // namespace
}  // namespace n6::service
