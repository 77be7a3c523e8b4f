/*
 * Builds the process's table of operation kinds from the contract rows, which a static_assert
 * checks at compile time. all_kinds builds the table once on first use. find_kind scans it by
 * name. required_permissions returns a kind's permissions, with one payload-based swap. value_at
 * walks dotted paths through objects and arrays in a payload.
 */
#include "sync/operation_kinds.hpp"

#include <algorithm>
#include <charconv>

#include "contract/contract_tables.hpp"

namespace n6::service::sync {

namespace {

struct EffectName {
  std::string_view name;
  Effect effect;
};

// The contract's effect names and their Effect values; known_effect and effect_of both search this
// list.
constexpr EffectName kEffects[] = {
    {"create", Effect::Create}, {"upsert", Effect::Upsert},       {"update", Effect::Update},
    {"delete", Effect::Delete}, {"setStatus", Effect::SetStatus}, {"movement", Effect::Movement},
};

constexpr bool known_effect(std::string_view name) {
  return std::ranges::any_of(kEffects, [&](const EffectName& entry) { return entry.name == name; });
}

constexpr bool known_channel(std::string_view name) {
  return name == "dental" || name == "commercial";
}

// The contract's rows are checked when this file compiles: an effect or channel this service does
// not know stops the build instead of a push.
static_assert(std::ranges::all_of(contract::kOperationKinds, [](const contract::OperationKindRow& row) {
  // Each row needs a known effect, one of the two channels, at least one permission, and either an
  // entity id path or a natural key.
  return known_effect(row.effect) && known_channel(row.channel) && !row.permissions.empty() &&
         (!row.entity_id_path.empty() || !row.natural_key.empty());
}));

Effect effect_of(std::string_view name) {
  for (const auto& entry : kEffects)
    if (entry.name == name) return entry.effect;
  // Reached only for a name outside kEffects, which the static_assert rules out for contract rows.
  return Effect::Update;  // not reached: every name is checked above
}

std::vector<OperationKind> build_table() {
  std::vector<OperationKind> table;
  for (const auto& row : contract::kOperationKinds) {
    // Any channel other than "commercial" maps to Dental; the compile-time check admits only the
    // two.
    table.push_back({row.kind, row.channel == "commercial" ? Channel::Commercial : Channel::Dental,
                     row.entity_type, effect_of(row.effect), row.entity_id_path,
                     contract::list_of(row.permissions), row.status, row.natural_key});
  }
  return table;
}

}  // namespace

const std::vector<OperationKind>& all_kinds() {
  // Built on the first call and kept for the process, so the pointers find_kind returns stay
  // valid.
  static const std::vector<OperationKind> table = build_table();
  return table;
}

const OperationKind* find_kind(std::string_view kind) {
  // A linear scan; if two rows shared a name, the first would be found.
  for (const auto& entry : all_kinds())
    if (entry.kind == kind) return &entry;
  return nullptr;
}

std::vector<std::string> required_permissions(const OperationKind& kind, const Json& payload) {
  std::vector<std::string> out;
  for (auto permission : kind.permissions) out.emplace_back(permission);
  if (kind.kind == "commercial.document.create") {
    auto type = payload.find("documentType");
    // A purchase replaces the whole list rather than adding to it.
    if (type != payload.end() && type->is_string() && *type == "purchase") out = {"purchase:write"};
  }
  return out;
}

const Json* value_at(const Json& payload, std::string_view path) {
  const Json* current = &payload;
  while (!path.empty()) {
    auto dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    // For "body.lines.0.itemId" the parts are body, lines, 0 and itemId; the last part leaves
    // `path` empty and ends the loop.
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    if (current->is_object()) {
      auto it = current->find(std::string(part));
      if (it == current->end()) return nullptr;
      current = &*it;
    } else if (current->is_array()) {
      std::size_t index = 0;
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
      // The whole part must be decimal digits naming an index inside the array; "1a", "-1" or an
      // empty part give nullptr.
      if (ec != std::errc() || end != part.data() + part.size() || index >= current->size()) return nullptr;
      current = &(*current)[index];
    } else {
      return nullptr;
    }
  }
  // A present JSON null counts as absent.
  return current->is_null() ? nullptr : current;
}

}  // namespace n6::service::sync
