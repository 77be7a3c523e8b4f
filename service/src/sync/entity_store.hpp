// The seam between the sync area and the clinic areas that keep their rows in tables of their
// own. Each such area registers one entity store per entity type at start-up: where its rows are
// (find, insert, update, live rows after an id for the bootstrap, the live count for the status),
// the patient a row belongs to (the patient scope), how a pushed body is read (with the online
// route's reader), the owner a row belongs to, and what a delete is refused for or takes along.
// An entity type without a store is kept in the sync area's generic documents.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "http/tenant_scope.hpp"
#include "sync/hybrid_clock.hpp"
#include "sync/operation_kinds.hpp"
#include "sync/push_validation.hpp"
#include "sync/sync_repository.hpp"
#include "sync/synced_table.hpp"

namespace n6::service::sync {

// A pushed body as the area's reader took it: the fields to write, and whether it makes a new
// row (an upsert's body decides).
struct PushedBody {
  bool creates = false;
  Json fields = Json::object();
};

// The row another entity owns (a tooth note's patient): named by a payload field, held in a
// document field, locked before the row by every writer, live when a row is made for it.
struct Owner {
  std::string_view entity_type;
  std::string_view payload_field;
  std::string_view document_field;
  std::string_view column;  // the owner's column in the row's table
  std::string_view missing_code;
  std::string_view missing_reason;
};

// What a delete passes to what it takes along.
struct DeleteContext {
  std::string operation_id;
  HlcStamp stamp;  // the clock of the fields a deletion changes on other rows
  TimeMs now = 0;
};

struct EntityStore {
  std::string_view entity_type;

  // --- Storage (filled from the area's table by `table_store`) ------------------------------
  std::function<std::optional<EntityRow>(db::Database&, const TenantScope&, const std::string& id)> find;
  // Insert and update write the row as it is, times included.
  std::function<void(db::Database&, const TenantScope&, const EntityRow&)> insert;
  std::function<void(db::Database&, const TenantScope&, const EntityRow&)> update;
  std::function<std::vector<EntityRow>(db::Database&, const TenantScope&, const std::string& after_id,
                                       std::int64_t limit)>
      live_after;
  std::function<std::int64_t(db::Database&, const TenantScope&)> live_count;
  // The ids of the rows (deleted ones too) a user created.
  std::function<std::set<std::string>(db::Database&, const TenantScope&, const std::string& user_id)>
      created_by;
  // The live rows of one owner (needs `owner`).
  std::function<std::vector<EntityRow>(db::Database&, const TenantScope&, const std::string& owner_id)>
      live_of_owner;

  // --- Patient scope and replica ------------------------------------------------------------
  // The patient a row belongs to; nothing for rows of no patient.
  std::function<std::optional<std::string>(const EntityRow&)> patient_of;
  // The replica's row document; the row's document when unset.
  std::function<Json(db::Database&, const TenantScope&, const EntityRow&)> replica_document;

  // --- Pushed operations --------------------------------------------------------------------
  // Reads a pushed body with the online route's reader in its pushed form (http/body_reader.hpp);
  // throws the validation error the online route answers. Unset: the body is written as sent.
  std::function<PushedBody(const OperationKind&, const Json& body)> read_pushed;
  std::optional<Owner> owner;
  // The refusal of a pushed create, update or status change whose body was read (code and
  // reason), checked before anything is written; `fields` are the read body's fields.
  std::function<std::optional<Refusal>(Repository&, const TenantScope&, const OperationKind&,
                                       const Json& payload, const Json& fields)>
      refuse_write;
  // A change or delete of a row that is not there (an owned row: not there under that owner).
  std::string_view not_found_code = "ENTITY_NOT_FOUND";
  std::string_view not_found_reason = {};  // default: "The <type> is not known to the service"

  // --- Deletes ------------------------------------------------------------------------------
  // The refusal of a delete (code and reason), checked online and pushed alike.
  std::function<std::optional<Refusal>(Repository&, const TenantScope&, const EntityRow&)> refuse_delete;
  // What the delete changes elsewhere, in its transaction (after its own change-log event).
  std::function<void(Repository&, const TenantScope&, const EntityRow&, const DeleteContext&)> after_delete;
  // The entity type whose delete removes this type's rows of it (by `owner`).
  std::string_view removed_with = {};
};

// A store whose storage functions work on `table` (which must outlive it).
EntityStore table_store(const SyncedTable& table);

// Registers a store; the first registration of an entity type stands (every service in the
// process runs the same areas).
void register_entity_store(EntityStore store);
// The store of that type, or nothing when the type is a generic document.
const EntityStore* find_entity_store(std::string_view entity_type);
// Every registered store, in registration order.
std::vector<const EntityStore*> entity_stores();

}  // namespace n6::service::sync
