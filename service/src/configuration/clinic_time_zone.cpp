/*
 * Reads the tenant's business template and latest published overrides, and resolves them over the
 * platform defaults with no user layer. Returns the resolved locale.timezone, or "UTC" when that
 * is missing, not text or empty.
 */
#include "configuration/config_keys.hpp"
#include "configuration/configuration_area.hpp"
#include "configuration/configuration_repository.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::configuration {

std::string clinic_time_zone(ServiceContext& context, const TenantScope& scope) {
  auto tenant = tenancy::Repository(context.db()).tenant(scope);
  const Json values = config::resolve(tenant ? tenant->business_template : "",
                                      Repository(context.db()).published(scope).overrides, Json::object());
  auto zone = values.find("locale.timezone");
  if (zone == values.end() || !zone->is_string() || zone->get<std::string>().empty()) return "UTC";
  return zone->get<std::string>();
}

}  // namespace n6::service::configuration
