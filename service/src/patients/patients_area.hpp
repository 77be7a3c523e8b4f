// The patients area: the clinic's patients (list with search and paging, detail, create,
// update, delete) in their own table, which the dental sync kinds of patients write too through
// the area's entity store. Every change appends to the tenant's change log in the same
// transaction and is announced like a push.
#pragma once

#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"
#include "sync/entity_store.hpp"

namespace n6::service::patients {

std::vector<db::MigrationStep> migrations();
void register_routes(Router& router, ServiceContext& context);
sync::EntityStore entity_store();
// The patient's timeline (registered by `register_routes`).
void register_timeline_routes(Router& router, ServiceContext& context);

}  // namespace n6::service::patients
