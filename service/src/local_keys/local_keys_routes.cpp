#include "common/security.hpp"
#include "http/request_context.hpp"
#include "local_keys/local_key_master.hpp"
#include "local_keys/local_keys_area.hpp"

namespace n6::service::local_keys {

namespace {

// Every tenant member gets the wrap key of their own tenant and user (the pipeline has verified
// the membership); the answer is never cached (the pipeline's Cache-Control: no-store).
Reply envelope(LocalKeyMaster& master, RequestContext& ctx) {
  const auto& scope = ctx.scope();
  const auto key = master.wrap_key(scope.tenant_id(), scope.user_id());
  return ok({{"version", 1},
             {"masterKeyId", key.master_key_id},
             {"keyId", key.key_id},
             {"wrapKey", security::base64(key.key)}});
}

}  // namespace

std::shared_ptr<void> register_routes(Router& router, ServiceContext& context) {
  auto master = std::make_shared<LocalKeyMaster>(LocalKeyMaster::path_beside(context.options().secret_path));
  router.add("GET", "/tenant/local-key/envelope", Access::Tenant, "", with(*master, envelope));
  return master;
}

}  // namespace n6::service::local_keys
