// The local-keys area: GET /tenant/local-key/envelope, the wrap key with which the client
// seals the data key of its local database for this tenant and user.
#pragma once

#include <memory>

#include "common/service_context.hpp"
#include "http/router.hpp"

namespace n6::service::local_keys {

// The area's state (the master key) lives as long as the returned object.
std::shared_ptr<void> register_routes(Router& router, ServiceContext& context);

}  // namespace n6::service::local_keys
