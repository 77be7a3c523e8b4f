/*
 * Holds the built-in catalogue of configuration keys, each with a default value and a bit set of
 * the layers that may set it, and merges the layers into one resolved object. keys() builds the
 * catalogue once, and find_key, platform_defaults and resolve all read from it. resolve starts
 * from every default and applies the template's values without checking masks. It then applies
 * tenant overrides for keys open to the tenant layer or absent from the catalogue, and user
 * overrides only for catalogue keys with the user bit. validate_user_value and
 * employee_ttl_seconds check single values against fixed allowed sets.
 */
#include "configuration/config_keys.hpp"

#include <algorithm>

#include "tenancy/permissions.hpp"

namespace n6::service::config {

namespace {
// Short aliases for the Layer bits so each catalogue entry fits on a line; a key's mask is their
// bitwise OR, e.g. T | N | U = 1 | 2 | 8 = 11.
constexpr unsigned T = kTemplate, N = kTenant, B = kBranch, U = kUser;

// Builds one entry {slug, displayName, permissions} per built-in role, where permissions is a list
// of [permission, true] pairs; this becomes the template-only default of roles.defaults.
Json role_defaults() {
  // Built-in presets; each permission is a pair of the permission string and a flag
  // (the client only stores and passes the flag on).
  Json list = Json::array();
  for (const auto& role : permissions::built_in_roles()) {
    Json pairs = Json::array();
    for (const auto& permission : role.permissions) pairs.push_back(Json::array({permission, true}));
    list.push_back({{"slug", role.slug}, {"displayName", role.display_name}, {"permissions", pairs}});
  }
  return list;
}
}  // namespace

// Built on the first call and shared afterwards; the language runs a function-local static
// initialiser once, even with concurrent callers. A duplicate key would make find_key return the
// first entry while platform_defaults keeps the last default.
const std::vector<KeyInfo>& keys() {
  static const std::vector<KeyInfo> list = [] {
    std::vector<KeyInfo> k;
    // Locale and theme.
    k.push_back({"locale.code", "en", T | N | U});
    k.push_back({"locale.direction", "ltr", T | N | U});
    k.push_back({"locale.calendar", "gregorian", T | N | U});
    k.push_back({"locale.numberingSystem", "latn", T | N | U});
    // Mask has no user bit, so resolve drops a user override of the time zone; clinic_time_zone
    // reads this key from the resolved values.
    k.push_back({"locale.timezone", "Asia/Jerusalem", T | N});
    k.push_back({"terminology.en",
                 {{"sale", "Sale"},
                  {"purchase", "Purchase"},
                  {"expense", "Expense"},
                  {"party", "Party"},
                  {"product", "Product"}},
                 T | N | B});
    k.push_back(
        {"terminology.ar",
         {{"sale", "بيع"}, {"purchase", "شراء"}, {"expense", "مصروف"}, {"party", "طرف"}, {"product", "منتج"}},
         T | N | B});
    k.push_back({"navigation.welcomeMessage", "Welcome to N6", T | N | U});
    k.push_back({"theme.mode", "light", T | N | U});
    k.push_back({"theme.colors",
                 {{"primary", "#1d4ed8"},
                  {"onPrimary", "#ffffff"},
                  {"background", "#ffffff"},
                  {"foreground", "#000000"},
                  {"surface", "#f3f4f6"},
                  {"onSurface", "#000000"}},
                 T | N | B});
    k.push_back({"theme.typography.scale", "comfortable", T | N | U});
    k.push_back({"theme.spacing.density", "comfortable", T | N | U});
    k.push_back({"theme.border.radius", "md", T | N | B});
    k.push_back({"theme.branding", Json::object(), T | N});
    k.push_back({"theme.displayFont", "cairo", T | N});
    k.push_back({"theme.surface.texture", "none", T | N | B});
    k.push_back({"theme.button.emphasis", "fill", T | N});
    k.push_back({"theme.elevation.intensity", "subtle", T | N | B});
    // Sessions.
    k.push_back({"session.employeeAbsoluteTtlSeconds", 86400, T | N});
    // Roles.
    k.push_back({"roles.defaults", role_defaults(), T});
    // Rules.
    k.push_back({"rules.definitions", {{"rules", Json::array()}}, T | N});
    // Currency.
    k.push_back({"currency.default", "ILS", T | N});
    k.push_back({"currency.exchangeRates", {{"USD", "3.5"}, {"JOD", "5"}}, T | N});
    k.push_back({"documents.numbering.sale", {{"prefix", "SALE"}, {"padding", 6}}, T | N | B});
    k.push_back({"documents.numbering.purchase", {{"prefix", "PURCHASE"}, {"padding", 6}}, T | N | B});
    k.push_back({"documents.numbering.expense", {{"prefix", "EXPENSE"}, {"padding", 6}}, T | N | B});
    k.push_back(
        {"ledger.defaultAccounts",
         Json::array({{{"slug", "cash"}, {"displayName", "Cash"}, {"accountType", "asset"}},
                      {{"slug", "bank"}, {"displayName", "Bank"}, {"accountType", "asset"}},
                      {{"slug", "accounts-receivable"},
                       {"displayName", "Accounts Receivable"},
                       {"accountType", "asset"}},
                      {{"slug", "accounts-payable"},
                       {"displayName", "Accounts Payable"},
                       {"accountType", "liability"}},
                      {{"slug", "revenue"}, {"displayName", "Revenue"}, {"accountType", "revenue"}},
                      {{"slug", "expense"}, {"displayName", "Expense"}, {"accountType", "expense"}},
                      {{"slug", "inventory"}, {"displayName", "Inventory Value"}, {"accountType", "asset"}}}),
         T | N});
    // The dental template turns dentalClinical on; every other template leaves these defaults in
    // place.
    k.push_back({"features.modules.ledger", true, T | N});
    k.push_back({"features.modules.inventory", true, T | N});
    k.push_back({"features.modules.commercial", true, T | N});
    k.push_back({"features.modules.dentalClinical", false, T | N});
    // Default is null; the dental template replaces it with its list of route ids.
    k.push_back({"navigation.shellRouteIds", nullptr, T | N});
    k.push_back({"dental.treatmentCatalog", Json::array(), T | N});
    k.push_back({"dental.specialtyCatalog", Json::array(), T | N});
    k.push_back({"inventory.negativeStockPolicy", "warn", T | N | B});
    k.push_back({"offline.authWindowHours", 72, T | N});
    k.push_back({"offline.v2", false, T | N});
    k.push_back({"tax.defaultRateBps", 0, T | N | B});
    // Mask 0 means resolve drops tenant and user overrides of this key. Only the template layer,
    // which is applied without a mask check, could change it.
    k.push_back({"platform.compatibilityVersion", 1, 0});
    k.push_back(
        {"ui.slots",
         {{"dashboard.header", Json::array()},
          {"dashboard.body", Json::array()},
          {"navigation.sidebar",
           Json::array({{{"componentId", "navigation-links"},
                         {"props",
                          {{"links", Json::array({{{"label", "Dashboard"}, {"target", "dashboard"}},
                                                  {{"label", "Sales"}, {"target", "sales"}}})}}}}})},
          {"document.sale.form.footer",
           Json::array({{{"componentId", "document-totals"}, {"props", {{"showTax", true}}}}})},
          {"document.sale.list.toolbar", Json::array({{{"componentId", "list-toolbar-search"},
                                                       {"props", {{"placeholder", "Search sales"}}}}})}},
         T | N | B | U});
    k.push_back({"customFields.definitions",
                 {{"product", Json::array()},
                  {"party", Json::array()},
                  {"document", Json::array()},
                  {"document_line", Json::array()}},
                 T | N});
    // User-only keys: tenant overrides of these are dropped by resolve, so each stays true unless
    // the user's own preferences change it.
    k.push_back({"notifications.oversell.enabled", true, U});
    k.push_back({"notifications.approval.enabled", true, U});
    k.push_back({"notifications.jobFailed.enabled", true, U});
    // No template or user bit. In resolve only the tenant bit counts here, so tenants may override
    // this key and users may not.
    k.push_back({"reporting.periodGroupingDefault", "month", N | B});
    return k;
  }();
  return list;
}

// Linear scan; the returned pointer points into the static vector and stays valid for the
// program's life. An unknown key gives nullptr, which resolve passes through for tenants and
// ignores for users.
const KeyInfo* find_key(const std::string& key) {
  for (const auto& info : keys())
    if (info.key == key) return &info;
  return nullptr;
}

// The platform layer: one entry per catalogue key with its default, e.g. "locale.code": "en". A
// fresh object is built on each call, so callers may change it freely.
Json platform_defaults() {
  Json values = Json::object();
  for (const auto& info : keys()) values[info.key] = info.default_value;
  return values;
}

// Only "dental" has values; "general", an empty string or any other id gives an empty object,
// which leaves the platform defaults in place. resolve replaces a key's whole value, so the dental
// terminology.en must repeat every term, renaming only party and product.
Json template_values(const std::string& template_id) {
  if (template_id == "dental") {
    return {{"features.modules.dentalClinical", true},
            {"navigation.shellRouteIds",
             Json::array({"dashboard", "appointments", "patients", "doctors", "laboratories", "materials",
                          "expenses", "reports", "settings"})},
            {"terminology.en",
             {{"sale", "Sale"},
              {"purchase", "Purchase"},
              {"expense", "Expense"},
              {"party", "Patient"},
              {"product", "Material"}}}};
  }
  return Json::object();
}

// Each id here is also an id accepted by template_values, though only "dental" adds values there.
const std::vector<BusinessTemplate>& business_templates() {
  static const std::vector<BusinessTemplate> list = {
      {"dental", "dental", "Dental clinic", "N6 Dental clinic management"},
      {"general", "general", "General business", "Sales, purchases, parties and stock"},
  };
  return list;
}

namespace {
// Returns nothing when value is a string equal to one of allowed. Any other value, including a
// non-string, gets a message listing the options, e.g. {"ar", "en"} gives "Value must be one of:
// ar en".
std::optional<std::string> one_of(const Json& value, std::initializer_list<const char*> allowed) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (const char* option : allowed)
      if (text == option) return std::nullopt;
  }
  std::string message = "Value must be one of:";
  for (const char* option : allowed) message += std::string(" ") + option;
  return message;
}

// Checks the shape of ui.slots and stops at the first problem. Each slot id must be 1 to 128 bytes
// and each slot an array of objects. Each object needs a componentId string of 1 to 64 bytes and
// an optional props object. Extra fields in a placement are accepted.
std::optional<std::string> validate_slots(const Json& value) {
  if (!value.is_object()) return "ui.slots must be an object of slot lists";
  for (const auto& [slot, list] : value.items()) {
    if (slot.empty() || slot.size() > 128) return "Slot id must be 1 to 128 characters";
    if (!list.is_array()) return "Each slot must be a list of placements";
    for (const auto& placement : list) {
      if (!placement.is_object()) return "A placement must be an object";
      auto id = placement.find("componentId");
      if (id == placement.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
          id->get_ref<const std::string&>().size() > 64)
        return "componentId must be 1 to 64 characters";
      auto props = placement.find("props");
      if (props != placement.end() && !props->is_object()) return "props must be an object";
    }
  }
  return std::nullopt;
}
}  // namespace

// Every catalogue key with the user bit has a branch here; any other key, known or not, gets the
// rejection message at the end.
std::optional<std::string> validate_user_value(const std::string& key, const Json& value) {
  if (key == "locale.code") return one_of(value, {"ar", "en"});
  if (key == "locale.direction") return one_of(value, {"rtl", "ltr"});
  if (key == "locale.calendar") return one_of(value, {"gregorian", "hijri"});
  if (key == "locale.numberingSystem") return one_of(value, {"latn", "arab"});
  if (key == "theme.mode") return one_of(value, {"light", "dark", "system"});
  if (key == "theme.typography.scale" || key == "theme.spacing.density")
    return one_of(value, {"compact", "comfortable", "spacious"});
  if (key == "navigation.welcomeMessage") {
    if (!value.is_string()) return "Value must be text";
    // Counted with utf8_length rather than the byte size, to match the character limit named in
    // the message.
    auto length = utf8_length(value.get_ref<const std::string&>());
    if (length < 1 || length > 255) return "Value must be 1 to 255 characters";
    return std::nullopt;
  }
  if (key == "notifications.oversell.enabled" || key == "notifications.approval.enabled" ||
      key == "notifications.jobFailed.enabled") {
    if (!value.is_boolean()) return "Value must be true or false";
    return std::nullopt;
  }
  if (key == "ui.slots") return validate_slots(value);
  return "Key cannot be set by a user";
}

// Accepts only 8 hours, 1 day, 7 days or 30 days, given in seconds. E.g. 3600 is not allowed, so
// fallback is returned. If fallback is also not allowed, such as 0, the result is 86400. A
// non-integer value goes straight to the fallback check.
std::int64_t employee_ttl_seconds(const Json& value, std::int64_t fallback) {
  auto allowed = [](std::int64_t v) { return v == 28800 || v == 86400 || v == 604800 || v == 2592000; };
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (allowed(v)) return v;
  }
  return allowed(fallback) ? fallback : 86400;
}

// Each later layer replaces a key's whole value; there is no deep merge. E.g. a user override of
// locale.timezone is ignored, while a user's theme.mode wins over the tenant's.
Json resolve(const std::string& template_id, const Json& tenant_overrides, const Json& user_overrides) {
  Json values = platform_defaults();
  const Json template_layer = template_values(template_id);
  for (const auto& [key, value] : template_layer.items()) values[key] = value;
  // Non-object override sets are skipped entirely rather than iterated.
  if (tenant_overrides.is_object())
    for (const auto& [key, value] : tenant_overrides.items()) {
      const auto* info = find_key(key);
      if (!info || (info->layers & kTenant)) values[key] = value;  // unknown keys pass through
    }
  if (user_overrides.is_object())
    for (const auto& [key, value] : user_overrides.items()) {
      const auto* info = find_key(key);
      if (info && (info->layers & kUser)) values[key] = value;
    }
  return values;
}

}  // namespace n6::service::config
