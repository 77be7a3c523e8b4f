// The online create, update and delete of a row of an area's own table (through its entity
// store), each inside one online change and ending with its tail (event, commit, announcement).
// The area checks access and reads the request first; these apply the change.
#pragma once

#include <string>
#include <string_view>

#include "sync/entity_store.hpp"
#include "sync/online_change.hpp"

namespace n6::service::sync {

struct CreatedRow {
  EntityRow row;
  bool repeated = false;  // a retry of a create the service had applied already
};

// Creates row `id` with `document` (every field stamped at the change's online stamp), made by
// the scope user with the request's `fingerprint`. An id the store knows answers its row when
// the fingerprint matches and the row is live; otherwise 409 "CONFLICT" ("A different <noun> was
// already created with this id", "The <noun> created with this id was deleted").
CreatedRow create_row(OnlineChange& change, const EntityStore& store, const std::string& id,
                      const Json& document, const std::string& fingerprint, std::string_view noun);

// Merges `changes` into the live row with a stamp after the row's clocks (the change a person
// just made is the one kept). Changes without a field leave the row as it is.
EntityRow update_row(OnlineChange& change, const EntityStore& store, EntityRow row, const Json& changes);

// Deletes the live row: a refusal of its store is a 409 with the refusal's code; otherwise the
// tombstone, its event and what goes with the row (sync/entity_removal.hpp).
void delete_row(OnlineChange& change, const EntityStore& store, EntityRow row);

}  // namespace n6::service::sync
