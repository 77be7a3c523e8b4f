// The visits area. Visits have no table of their own yet (pushed visits are the sync area's
// stored documents), so the list answers no items after checking its query.
#pragma once

#include "common/service_context.hpp"
#include "http/router.hpp"

namespace n6::service::visits {

void register_routes(Router& router, ServiceContext& context);

}  // namespace n6::service::visits
