// A clinic area whose rows sync, as the service assembles it: its migrations (applied after the
// sync area's), its entity store (registered with the sync area) and its routes. Adding such an
// area to the service is one entry of this kind in the app's list.
#pragma once

#include <vector>

#include "common/service_context.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"
#include "sync/entity_store.hpp"

namespace n6::service::sync {

struct SyncedArea {
  const char* name;  // the area's name in the migration steps
  std::vector<db::MigrationStep> (*migrations)();
  void (*register_routes)(Router& router, ServiceContext& context);
  EntityStore (*entity_store)();
  // The stores of the area's other entity types, when it has more than one.
  std::vector<EntityStore> (*further_stores)() = nullptr;
};

}  // namespace n6::service::sync
