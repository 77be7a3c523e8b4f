// The demo clinic's patients: a fixed list with fixed ids, made through the same create as the
// patients call (row, field clocks and change-log event), in the owner's name.
#pragma once

#include <cstddef>

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service {

// Adds the demo patients the clinic does not hold yet; one the clinic holds, live or deleted,
// stays as it is. `owner` is the demo clinic acting as its owner. Returns how many were added.
std::size_t add_demo_patients(ServiceContext& service, const TenantScope& owner);

}  // namespace n6::service
