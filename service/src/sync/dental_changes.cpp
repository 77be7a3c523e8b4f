/*
 * Reads the tenant's latest change-log event id and publishes it as decimal text in the
 * dental-change hint. A tenant with no event yet gets no hint.
 */
#include "sync/dental_changes.hpp"

#include "realtime/publisher.hpp"
#include "sync/replica_repository.hpp"

namespace n6::service::sync {

void announce_dental_changes(ServiceContext& service, const TenantScope& scope) {
  auto latest = ReplicaRepository(service.db()).latest_event_id(scope);
  if (!latest) return;
  service.publisher().publish_update(scope.tenant_id(), kDentalChangesResource, kReplicaReadPermission,
                                     std::to_string(*latest));
}

}  // namespace n6::service::sync
