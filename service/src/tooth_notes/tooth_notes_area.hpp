// The tooth-notes area: notes written on one or more teeth of a patient's dental chart, in their
// own table, which the dental sync kinds of tooth notes write too through the area's entity
// store. Every change appends to the tenant's change log in the same transaction and is
// announced like a push.
#pragma once

#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"
#include "sync/entity_store.hpp"

namespace n6::service::tooth_notes {

std::vector<db::MigrationStep> migrations();
void register_routes(Router& router, ServiceContext& context);
sync::EntityStore entity_store();

}  // namespace n6::service::tooth_notes
