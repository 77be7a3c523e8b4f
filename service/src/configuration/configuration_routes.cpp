// GET /tenant/configuration, GET and PUT /tenant/preferences, GET /business-templates.
#include "configuration/config_keys.hpp"
#include "configuration/configuration_area.hpp"
#include "configuration/configuration_repository.hpp"
#include "http/params.hpp"
#include "http/request_context.hpp"
#include "realtime/publisher.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::configuration {

namespace {

// Serves the tenant configuration, user preference and business template endpoints, and publishes
// tenant configuration versions. A configuration read loads the tenant, picks the published or
// draft override layer from a request header, and passes the tenant's business template, that
// layer and the caller's own overrides to config::resolve. A preference write checks every key
// before anything is stored, merges the patch through the repository and then notifies only that
// user's connections. A tenant publish writes a new version and notifies every connection with
// configuration:read, passing the new version number.
Reply configuration(ServiceContext& service, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  auto tenant = tenancy::Repository(service.db()).tenant(scope);
  if (!tenant) throw not_found("Tenant not found");
  auto preview = ctx.request.header("x-configuration-preview");
  // The header is trimmed and lower-cased, so " Draft " asks for the preview; an absent header or
  // any other value gives the published layer.
  const bool draft = preview && to_lower_ascii(trim(*preview)) == "draft";
  Repository repo(service.db());
  auto published = repo.published(scope);
  // The published layer is always read, because versionNumber in the reply reports the published
  // version even when a draft preview is returned.
  ConfigLayer layer = published;
  if (draft) {
    // Only a draft preview needs configuration:manage; reading the published values needs nothing
    // beyond tenant access.
    if (!ctx.has_permission("configuration:manage"))
      throw ApiError(403, "PERMISSION_DENIED", "Missing permission configuration:manage",
                     {{"requiredPermission", "configuration:manage"}});
    layer = repo.draft(scope);
  }
  Json values = config::resolve(tenant->business_template, layer.overrides, repo.user_overrides(scope));
  Reply reply = ok({{"values", values}, {"versionNumber", published.version_number}, {"preview", draft}});
  // The same URL returns different bodies depending on the preview header, so caches must key on
  // that header as well.
  reply.headers.emplace_back("Vary", "x-configuration-preview");
  return reply;
}

Reply get_preferences(ServiceContext& service, RequestContext& ctx) {
  return ok({{"overrides", Repository(service.db()).user_overrides(ctx.scope())}});
}

Reply put_preferences(ServiceContext& service, RequestContext& ctx) {
  const Json& body = ctx.json_object();
  auto it = body.find("overrides");
  if (it == body.end() || !it->is_object())
    throw validation_error("overrides must be an object",
                           {{"overrides", "invalid_type", "Expected an object"}});
  std::vector<FieldError> errors;
  // Every key is checked before failing, so one reply lists every bad key; a null value skips
  // value validation because null removes the key.
  for (const auto& [key, value] : it->items()) {
    const auto* info = config::find_key(key);
    if (!info) {
      errors.push_back({"overrides." + key, "unknown_key", "Unknown configuration key " + key});
    } else if (!(info->layers & config::kUser)) {
      errors.push_back({"overrides." + key, "not_user_scoped", "Key " + key + " cannot be set by a user"});
    } else if (!value.is_null()) {
      if (auto problem = config::validate_user_value(key, value))
        errors.push_back({"overrides." + key, "invalid_value", *problem});
    }
  }
  // Throws when any error was collected, so nothing is merged unless every key passed.
  params::throw_if_any(errors);

  const TimeMs now_ms = service.now();
  Json merged = Repository(service.db()).merge_user_overrides(ctx.scope(), *it, now_ms);
  // The user's resolved configuration changed: tell that user's connections.
  service.publisher().publish_update(ctx.scope().tenant_id(), "configuration", "configuration:read",
                                     std::nullopt, std::nullopt, ctx.scope().user_id());
  return ok({{"overrides", merged}, {"updatedAt", iso_time(now_ms)}});
}

Reply business_templates(ServiceContext&, RequestContext& ctx) {
  auto page = params::page(ctx.request);
  const auto& all = config::business_templates();
  db::ListResult list;
  list.total = static_cast<std::int64_t>(all.size());
  // Loops over one page of the template list; for example offset 20, limit 10 and 25 templates
  // give items 20 to 24, and an offset past the end gives no items while total stays 25.
  for (std::int64_t i = page.offset; i < list.total && i < page.offset + page.limit; ++i) {
    const auto& t = all[static_cast<std::size_t>(i)];
    list.items.push_back({{"id", t.id},
                          {"slug", t.slug},
                          {"displayName", t.display_name},
                          {"description", t.description},
                          {"values", config::template_values(t.id)}});
  }
  return ok(params::list_body("templates", list, page));
}

}  // namespace

void register_routes(Router& router, ServiceContext& context) {
  // Business templates are readable without a tenant; the other three routes need tenant access.
  router.add("GET", "/business-templates", Access::Public, "", with(context, business_templates));
  router.add("GET", "/tenant/configuration", Access::Tenant, "", with(context, configuration));
  router.add("GET", "/tenant/preferences", Access::Tenant, "", with(context, get_preferences));
  router.add("PUT", "/tenant/preferences", Access::Tenant, "", with(context, put_preferences));
}

std::int64_t publish_tenant_configuration(ServiceContext& context, const TenantScope& scope,
                                          const Json& overrides, const std::optional<std::string>& by) {
  // The version is written first and the notification carries its number, with no user id, so
  // every reader in the tenant hears of it.
  auto version = Repository(context.db()).publish_tenant_overrides(scope, overrides, by, context.now());
  context.publisher().publish_update(scope.tenant_id(), "configuration", "configuration:read", std::nullopt,
                                     version);
  return version;
}

}  // namespace n6::service::configuration
