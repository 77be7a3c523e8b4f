/*
 * Builds the replica type table once from the contract table and answers lookups and row shaping
 * from it.
 */
#include "sync/replica_entities.hpp"

#include "contract/contract_tables.hpp"

namespace n6::service::sync {

const std::vector<ReplicaType>& replica_types() {
  // A function-local static, built on first call; the string views point into the contract table.
  static const std::vector<ReplicaType> table = [] {
    std::vector<ReplicaType> out;
    for (const auto& row : contract::kReplicaTypes)
      out.push_back({row.entity_type, row.file, contract::list_of(row.patient_fields), row.is_patient});
    return out;
  }();
  return table;
}

const ReplicaType* find_replica_type(std::string_view entity_type) {
  // A linear scan that returns the first type of that name.
  for (const auto& type : replica_types())
    if (type.entity_type == entity_type) return &type;
  return nullptr;
}

std::optional<std::string> patient_of(const ReplicaType& type, const std::string& entity_id,
                                      const Json& document) {
  if (type.is_patient) return entity_id;
  // Fields are tried in order and the first non-empty text wins; an empty string or non-text value
  // moves on to the next field.
  for (auto field : type.patient_fields) {
    auto it = document.find(std::string(field));
    if (it != document.end() && it->is_string() && !it->get<std::string>().empty())
      return it->get<std::string>();
  }
  return std::nullopt;
}

Json replica_row(const std::string& entity_type, const std::string& entity_id, const Json& document,
                 TimeMs created_at, TimeMs updated_at) {
  // A document that is not an object becomes an empty object before the defaults are added.
  Json row = document.is_object() ? document : Json::object();
  if (!row.contains("id")) row["id"] = entity_id;
  if ((entity_type == "patient" || entity_type == "doctor") && !row.contains("partyId"))
    row["partyId"] = entity_id;
  auto text_at = [&](const char* field) { return row.contains(field) && row[field].is_string(); };
  if (!text_at("createdAt")) row["createdAt"] = iso_time(created_at);
  if (!text_at("updatedAt")) row["updatedAt"] = iso_time(updated_at);
  // The archive time falls back to the stored update time.
  if (entity_type == "catalog_treatment" && row.value("status", Json()) == "archived" &&
      !text_at("archivedAt"))
    row["archivedAt"] = iso_time(updated_at);
  return row;
}

}  // namespace n6::service::sync
