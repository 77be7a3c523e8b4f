// The realtime hint that the tenant's dental data changed: an `update` of "dental_changes"
// whose `resourceId` is the id of the tenant's latest change-log event, for the tenant's
// connections that may read the replica (`sync:read`).
#pragma once

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::sync {

inline constexpr const char* kDentalChangesResource = "dental_changes";
inline constexpr const char* kReplicaReadPermission = "sync:read";

void announce_dental_changes(ServiceContext& service, const TenantScope& scope);

}  // namespace n6::service::sync
