// The demo clinic's doctors: a fixed list with fixed ids, each with its weekly schedule and
// priced services, made through the doctors' own create (rows, field clocks and change-log
// events), in the owner's name.
#pragma once

#include <cstddef>

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service {

// Adds the demo doctors the clinic does not hold yet; one the clinic holds, live or deleted,
// stays as it is. Returns how many were added.
std::size_t add_demo_doctors(ServiceContext& service, const TenantScope& owner);

}  // namespace n6::service
