// The table of pushed operation kinds: for each kind, the entity it touches, what it does to
// that entity, which payload field names the entity, and the permissions it needs. The rows come
// from contract/operationKinds.json (the client reads the same file).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/common.hpp"

namespace n6::service::sync {

enum class Channel {
  Dental,      // POST /tenant/sync/v2/push
  Commercial,  // POST /tenant/sync/push
};

enum class Effect {
  Create,     // inserts the entity; an existing id is a conflict
  Upsert,     // inserts it, or merges the body into the existing one
  Update,     // merges the body's fields (last writer wins per field)
  Delete,     // leaves a tombstone
  SetStatus,  // writes `status` (void, cancel, archive, deactivate, reverse)
  Movement,   // records a stock movement of existing items
};

struct OperationKind {
  std::string_view kind;
  Channel channel;
  std::string_view entity_type;
  Effect effect;
  // Where the entity id is in the payload ("body.id", "partyId", "body.lines.0.itemId"); empty
  // when the entity is found by its natural key instead.
  std::string_view entity_id_field;
  std::vector<std::string_view> permissions;  // every one of them is needed
  std::string_view status = {};               // SetStatus: the value written
  // A payload field whose text identifies the entity too (a catalog entry key): stored on
  // create, and the lookup for kinds without an entity id field.
  std::string_view natural_key_field = {};
};

// The kind of that name, or nothing for a kind this service does not apply (an unknown one, or
// a commercial kind other than the two the desktop records offline).
const OperationKind* find_kind(std::string_view kind);
const std::vector<OperationKind>& all_kinds();

// Entity type of the stock movements that Movement kinds record (one per operation).
constexpr std::string_view kMovementEntityType = "inventory_movement";

// The permissions an operation of `kind` with `payload` needs: the kind's, except that a
// commercial purchase document needs purchase:write instead of sale:write.
std::vector<std::string> required_permissions(const OperationKind& kind, const Json& payload);

// The value at a dotted path of `payload` ("body.lines.0.itemId"), or null when absent.
const Json* value_at(const Json& payload, std::string_view path);

}  // namespace n6::service::sync
