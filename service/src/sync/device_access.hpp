// The checks every device-bound sync call makes: the body's UUID fields and the caller's own,
// unrevoked device.
#pragma once

#include <string>

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::sync {

ApiError device_revoked();

// A UUID field of the body (lower case); 400 when absent or malformed.
std::string required_uuid(const Json& body, const std::string& name);

// The scope user's registered device, not revoked (403 DEVICE_NOT_REGISTERED or DEVICE_REVOKED).
DeviceRow usable_device(ServiceContext& service, const TenantScope& scope, const std::string& device_id);

}  // namespace n6::service::sync
