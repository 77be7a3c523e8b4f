// GET and PATCH /tenant/profile: the clinic's name, phone, city, region and default currency.
#include <algorithm>
#include <array>

#include "db/database.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "tenancy/tenancy_area.hpp"
#include "tenancy/tenant_profile.hpp"

namespace n6::service::tenancy {

namespace {

// The only currencies accepted for defaultCurrency in patch_profile.
constexpr std::array<std::string_view, 3> kCurrencies = {"ILS", "USD", "JOD"};

Json profile_json(const std::string& tenant_id, const TenantProfile& p) {
  // Absent contact fields are sent as JSON null rather than left out.
  auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return {{"tenantId", tenant_id}, {"displayName", p.display_name}, {"phone", opt(p.phone)},
          {"city", opt(p.city)},   {"region", opt(p.region)},       {"defaultCurrency", p.default_currency}};
}

// A contact field: absent leaves it, null or blank clears it, otherwise the trimmed text.
void apply_optional(const Json& body, const char* name, std::size_t max_length,
                    std::optional<std::string>& field, std::vector<FieldError>& errors, bool& changed) {
  if (!body.contains(name)) return;
  // A field that is present always counts as a change, even when null, so {"phone": null} is a
  // valid request that clears the phone.
  changed = true;
  auto value = params::text(body, name, errors);
  if (!value || trim(*value).empty()) {
    field = std::nullopt;
    return;
  }
  std::string trimmed = trim(*value);
  // An over-long value is still assigned. The error it adds makes patch_profile throw before
  // writing, so nothing is stored.
  if (utf8_length(trimmed) > max_length)
    errors.push_back({name, "too_big",
                      std::string(name) + " must be at most " + std::to_string(max_length) + " characters"});
  field = trimmed;
}

Reply get_profile(ServiceContext& service, RequestContext& ctx) {
  auto profile = read_profile(service.db(), ctx.scope());
  if (!profile) throw not_found("Tenant not found");
  return ok(profile_json(ctx.scope().tenant_id(), *profile));
}

// The profile is read inside the transaction and every field is applied to that copy. The copy is
// written only when some field was sent and no field error was recorded.
Reply patch_profile(ServiceContext& service, RequestContext& ctx) {
  const Json& body = ctx.json_object();
  auto lease = service.db().acquire();
  db::Transaction tx(*lease);
  auto profile = read_profile(service.db(), ctx.scope());
  if (!profile) throw not_found("Tenant not found");
  std::vector<FieldError> errors;
  bool changed = false;
  if (body.contains("displayName")) {
    changed = true;
    auto name = params::text(body, "displayName", errors);
    const std::string trimmed = trim(name.value_or(""));
    if (trimmed.empty() || utf8_length(trimmed) > 255)
      errors.push_back({"displayName", "invalid", "displayName must be 1 to 255 characters"});
    else
      profile->display_name = trimmed;
  }
  apply_optional(body, "phone", 64, profile->phone, errors, changed);
  apply_optional(body, "city", 128, profile->city, errors, changed);
  apply_optional(body, "region", 128, profile->region, errors, changed);
  if (body.contains("defaultCurrency")) {
    changed = true;
    // A missing or non-text value becomes "", which is not in kCurrencies and so is reported.
    auto currency = params::text(body, "defaultCurrency", errors).value_or("");
    if (std::find(kCurrencies.begin(), kCurrencies.end(), currency) == kCurrencies.end())
      errors.push_back({"defaultCurrency", "invalid_enum", "defaultCurrency must be ILS, USD or JOD"});
    else
      profile->default_currency = currency;
  }
  // Checked before field errors, so an empty body gets this error rather than an empty list of
  // field errors.
  if (!changed) throw validation_error("At least one field is required");
  params::throw_if_any(errors);
  write_profile(service.db(), ctx.scope(), *profile);
  tx.commit();
  return ok(profile_json(ctx.scope().tenant_id(), *profile));
}

}  // namespace

void register_profile_routes(Router& router, ServiceContext& context) {
  // Reading needs tenant:read but changing needs configuration:manage.
  router.add("GET", "/tenant/profile", Access::Tenant, "tenant:read", with(context, get_profile));
  router.add("PATCH", "/tenant/profile", Access::Tenant, "configuration:manage",
             with(context, patch_profile));
}

}  // namespace n6::service::tenancy
