// The dental replica's entity types as the service hands them out: which stored entity types
// the replica holds, which of them belong to a patient (and by which document field), and the
// row each entity becomes in bootstrap pages and pull changes. The types come from
// contract/replicaEntityTypes.json (the client reads the same file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.hpp"

namespace n6::service::sync {

struct ReplicaType {
  std::string_view entity_type;
  bool file = false;  // a file entity type: only the version 2 pull and the bootstrap carry it
  // Document fields naming the patient the entity belongs to, in order of preference; empty for
  // entities of no patient. A patient names itself.
  std::vector<std::string_view> patient_fields = {};
  bool is_patient = false;
};

// Every replica and file entity type, in bootstrap order (file types last).
const std::vector<ReplicaType>& replica_types();
const ReplicaType* find_replica_type(std::string_view entity_type);

// The patient an entity belongs to: its own id for a patient, else the first patient field of
// its document that holds a text; nothing for entities of no patient.
std::optional<std::string> patient_of(const ReplicaType& type, const std::string& entity_id,
                                      const Json& document);

// The row of an entity: its document, with `id` (and `partyId` for patients and doctors) when
// the document has none, `createdAt`/`updatedAt` from the stored times when the document has
// no text there, and `archivedAt` for a catalog treatment whose status is "archived".
Json replica_row(const std::string& entity_type, const std::string& entity_id, const Json& document,
                 TimeMs created_at, TimeMs updated_at);

}  // namespace n6::service::sync
