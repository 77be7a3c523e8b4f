/*
 * Assembles the service from its parts: it resolves the secret file, opens the database, creates
 * the realtime publisher and the shared service context, applies every area's migrations in
 * dependency order, and registers the synced areas' entity stores. When the database is PostgreSQL
 * it also wires a relay behind the publisher. It then registers the health routes on their own
 * router and every area's routes on the main one, and builds the pipeline last. The public module
 * methods forward to the publisher or to an area function, building a TrustedScope from the tenant
 * id they are given.
 */
#include "app/app.hpp"

#include "auth/auth_area.hpp"
#include "configuration/configuration_area.hpp"
#include "doctors/doctors_area.hpp"
#include "health/health_area.hpp"
#include "local_keys/local_keys_area.hpp"
#include "notifications/notifications_area.hpp"
#include "patients/patients_area.hpp"
#include "realtime/postgres_relay.hpp"
#include "sync/sync_area.hpp"
#include "sync/synced_area.hpp"
#include "team/team_area.hpp"
#include "tenancy/tenancy_area.hpp"
#include "tooth_notes/tooth_notes_area.hpp"
#include "visits/visits_area.hpp"

namespace n6::service {

namespace {

// The clinic areas whose rows sync, in dependency order: one entry each.
const sync::SyncedArea kSyncedAreas[] = {
    {"patients", patients::migrations, patients::register_routes, patients::entity_store},
    {"tooth_notes", tooth_notes::migrations, tooth_notes::register_routes, tooth_notes::entity_store},
    {"doctors", doctors::migrations, doctors::register_routes, doctors::entity_store,
     doctors::further_stores},
};

// An explicit --secret-file path wins. A PostgreSQL URL has no file to sit beside, so it throws
// without one. Otherwise the secret sits next to the SQLite file, e.g. db "clinic.db" gives
// "clinic.db.secret".
std::filesystem::path secret_path(const ServiceOptions& options) {
  if (!options.secret_path.empty()) return options.secret_path;
  if (db::Database::is_postgres_url(options.db))
    throw std::runtime_error(
        "a PostgreSQL database needs --secret-file PATH (the same file for every process on that database)");
  return std::filesystem::path(options.db + ".secret");
}

}  // namespace

App::App(ServiceOptions options) {
  // Resolved before the options are moved into the context, so the context keeps the final path.
  // The path is copied into secret_file because options is moved away when the context is created.
  options.secret_path = secret_path(options);
  const auto secret_file = options.secret_path;
  db_ = std::make_unique<db::Database>(options.db, options.db_pool_size);
  // The clock lambda captures this and reads context_ only when it is called. context_ is created
  // on the next line, so the publisher gets the time only after that point.
  publisher_ = std::make_unique<Publisher>(hub_, [this] { return context_->now(); });
  // The context takes ownership of the options and of the secret, which is loaded or created. It
  // keeps references to the database, the hub and the publisher, so those are created first.
  context_ = std::make_unique<ServiceContext>(std::move(options), *db_, hub_, *publisher_,
                                              security::load_or_create_secret(secret_file));

  // Areas in dependency order: an area's tables may refer to the tables of areas before it.
  migrations_.add("tenancy", tenancy::migrations());
  migrations_.add("auth", auth::migrations());
  migrations_.add("configuration", configuration::migrations());
  migrations_.add("notifications", notifications::migrations());
  migrations_.add("sync", sync::migrations());
  // Synced areas follow the fixed areas, in kSyncedAreas order. Each one adds its migrations and
  // registers its entity store. further_stores is optional and is set only for doctors here; each
  // of its stores is registered too.
  for (const auto& area : kSyncedAreas) {
    migrations_.add(area.name, area.migrations());
    sync::register_entity_store(area.entity_store());
    if (area.further_stores)
      for (auto& store : area.further_stores()) sync::register_entity_store(std::move(store));
  }
  // Every migration is added before this single apply, which takes its time from the context
  // clock. It runs before the relay and any routes are set up.
  migrations_.apply(*db_, context_->now());

  // Only PostgreSQL gets a relay, and the publisher hands each event to relay->send. The lambda
  // holds a raw pointer to relay_, which is why the destructor clears this callback.
  if (db_->is_postgres()) {
    relay_ = std::make_unique<PostgresRelay>(*db_, *publisher_);
    publisher_->set_relay([relay = relay_.get()](const Json& event) { relay->send(event); });
  }

  // Health routes go to health_router_ and receive migrations_, while the other areas register on
  // router_.
  health::register_routes(health_router_, *context_, migrations_);
  // Only the auth and local_keys registrations return an object. Those objects are kept in areas_
  // so they live as long as the App.
  areas_.push_back(auth::register_routes(router_, *context_));
  tenancy::register_routes(router_, *context_);
  team::register_routes(router_, *context_);
  configuration::register_routes(router_, *context_);
  notifications::register_routes(router_, *context_);
  sync::register_routes(router_, *context_);
  for (const auto& area : kSyncedAreas) area.register_routes(router_, *context_);
  visits::register_routes(router_, *context_);
  areas_.push_back(local_keys::register_routes(router_, *context_));
  // Created after every route is registered. handle, admit_realtime and error_response all go
  // through it.
  pipeline_ = std::make_unique<Pipeline>(*context_, router_, health_router_);
}

App::~App() {
  // relay_ is declared after publisher_, so it is destroyed first. Clearing the callback here
  // keeps the publisher from holding a pointer to a relay that is already gone.
  if (publisher_) publisher_->set_relay(nullptr);
}

std::size_t App::publish_update(const std::string& tenant_id, const std::string& resource_type,
                                const std::string& required_permission,
                                const std::optional<std::string>& resource_id,
                                const std::optional<std::int64_t>& version,
                                const std::optional<std::string>& only_user) {
  return publisher_->publish_update(tenant_id, resource_type, required_permission, resource_id, version,
                                    only_user);
}

std::int64_t App::publish_tenant_configuration(const std::string& tenant_id, const Json& overrides,
                                               const std::optional<std::string>& by) {
  // The scope comes straight from the named tenant id rather than from a request's session.
  return configuration::publish_tenant_configuration(*context_, TrustedScope::of(tenant_id), overrides, by);
}

std::string App::notify(const std::string& tenant_id, const std::string& type, const std::string& subject_en,
                        const std::string& subject_ar, const Json& payload,
                        const std::vector<std::string>& required_permissions) {
  return notifications::notify(*context_, TrustedScope::of(tenant_id), type, subject_en, subject_ar, payload,
                               required_permissions);
}

std::string App::issue_sign_in_code(const std::string& membership_id) {
  return auth::issue_sign_in_code(*context_, membership_id);
}

std::string App::create_invitation(const std::string& tenant_id, const std::string& email,
                                   const std::string& name, const std::string& role_slug) {
  return auth::create_invitation(*context_, TrustedScope::of(tenant_id), email, name, role_slug);
}

}  // namespace n6::service
