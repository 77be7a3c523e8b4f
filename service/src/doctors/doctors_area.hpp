// The doctors area: the clinic's doctors with their weekly schedule, their priced services, the
// payments the clinic makes them, the clinic's own specialties, and each doctor's share of a
// treatment. The doctor kinds of the dental sync write the same tables through the area's
// entity stores; every change appends to the tenant's change log in its transaction and is
// announced like a push.
#pragma once

#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"
#include "sync/entity_store.hpp"

namespace n6::service::doctors {

std::vector<db::MigrationStep> migrations();
void register_routes(Router& router, ServiceContext& context);
// The doctors' store (the area's first entity type).
sync::EntityStore entity_store();
// The stores of services, payments and specialties.
std::vector<sync::EntityStore> further_stores();

}  // namespace n6::service::doctors
