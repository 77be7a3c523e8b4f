/*
 * Holds the checks that device-bound sync calls share: reading a UUID field from the body in lower
 * case, and loading the caller's device and checking who owns it and whether it is revoked.
 */
#include "sync/device_access.hpp"

#include "common/security.hpp"

namespace n6::service::sync {

ApiError device_revoked() {
  return ApiError(403, "DEVICE_REVOKED", "This device has been revoked for this clinic");
}

std::string required_uuid(const Json& body, const std::string& name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string() || !security::is_uuid(it->get<std::string>()))
    throw validation_error(name + " must be a UUID", {{name, "invalid_uuid", "Expected a UUID"}});
  // Lower-casing means ids that differ only in letter case give the same string.
  return to_lower_ascii(it->get<std::string>());
}

DeviceRow usable_device(ServiceContext& service, const TenantScope& scope, const std::string& device_id) {
  Repository repo(service.db());
  auto device = repo.device(scope, device_id);
  // A device registered to another user in the same clinic gets the same answer as an unknown
  // device.
  if (!device || device->user_id != scope.user_id())
    throw ApiError(403, "DEVICE_NOT_REGISTERED", "This device is not registered for this user and clinic");
  if (device->revoked_at) throw device_revoked();
  return *device;
}

}  // namespace n6::service::sync
