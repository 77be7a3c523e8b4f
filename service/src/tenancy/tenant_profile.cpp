/*
 * Reads and writes the clinic profile columns of the scope's tenant. read_profile gives nullopt
 * when no tenant row matches. write_profile overwrites all five columns in one UPDATE, so callers
 * must pass the whole profile, for example one obtained from read_profile. If no tenant row
 * matches, it updates nothing.
 */
#include "tenancy/tenant_profile.hpp"

namespace n6::service::tenancy {

std::optional<TenantProfile> read_profile(db::Database& db, const TenantScope& scope) {
  auto conn = db.acquire();
  auto stmt =
      conn->prepare("SELECT display_name, phone, city, region, default_currency FROM tenants WHERE id = ?");
  stmt.bind(1, scope.tenant_id());
  if (!stmt.step()) return std::nullopt;
  return TenantProfile{stmt.text(0), stmt.opt_text(1), stmt.opt_text(2), stmt.opt_text(3), stmt.text(4)};
}

void write_profile(db::Database& db, const TenantScope& scope, const TenantProfile& profile) {
  auto conn = db.acquire();
  conn->prepare(
          "UPDATE tenants SET display_name = ?, phone = ?, city = ?, region = ?, default_currency = ? "
          "WHERE id = ?")
      .bind_all(profile.display_name, profile.phone, profile.city, profile.region, profile.default_currency,
                scope.tenant_id())
      .run();
}

}  // namespace n6::service::tenancy
