/*
 * Serves a fixed table of built-in specialties next to each clinic's stored specialties. Name
 * lookups, the catalog and the key check read the built-ins first and then the clinic's rows.
 * specialty_store wraps the plain table store so that find, paging and counting see the built-ins
 * as rows of every clinic. Pushed bodies are read as specialty requests, and any pushed write
 * whose entryKey is already taken is refused.
 */
#include "doctors/doctor_specialties.hpp"

#include <algorithm>

#include "doctors/doctor_request.hpp"

namespace n6::service::doctors {

namespace {

// Ids below every generated id, so that the built-ins come first in id order.
const std::vector<BuiltinSpecialty> kBuiltins = {
    {"00000000-0000-4000-8000-000000000101", "general_dentistry", "General dentistry", "طب الأسنان العام"},
    {"00000000-0000-4000-8000-000000000102", "orthodontics", "Orthodontics", "تقويم الأسنان"},
    {"00000000-0000-4000-8000-000000000103", "endodontics", "Endodontics", "علاج جذور الأسنان"},
    {"00000000-0000-4000-8000-000000000104", "periodontics", "Periodontics", "أمراض اللثة"},
    {"00000000-0000-4000-8000-000000000105", "prosthodontics", "Prosthodontics", "تركيبات الأسنان"},
    {"00000000-0000-4000-8000-000000000106", "oral_surgery", "Oral and maxillofacial surgery",
     "جراحة الفم والوجه والفكين"},
    {"00000000-0000-4000-8000-000000000107", "pediatric_dentistry", "Pediatric dentistry",
     "طب أسنان الأطفال"},
    {"00000000-0000-4000-8000-000000000108", "cosmetic_dentistry", "Cosmetic dentistry", "تجميل الأسنان"},
    {"00000000-0000-4000-8000-000000000109", "implantology", "Implantology", "زراعة الأسنان"},
    {"00000000-0000-4000-8000-00000000010a", "oral_radiology", "Oral radiology", "أشعة الفم والأسنان"},
};

// The row is built fresh on each call, with no field clocks, request hash or delete marks, and
// with custom set to false.
sync::EntityRow builtin_row(const BuiltinSpecialty& entry) {
  sync::EntityRow row;
  row.entity_type = kSpecialtyEntityType;
  row.entity_id = entry.id;
  row.document = {{"id", entry.id},
                  {"entryKey", entry.key},
                  {"nameEn", entry.name_en},
                  {"nameAr", entry.name_ar},
                  {"custom", false}};
  return row;
}

const BuiltinSpecialty* builtin_by_id(const std::string& id) {
  for (const auto& entry : kBuiltins)
    if (id == entry.id) return &entry;
  return nullptr;
}

// A missing name becomes an empty string.
SpecialtyName names_of(const sync::EntityRow& row) {
  return {text_field(row.document, "nameEn").value_or(""), text_field(row.document, "nameAr").value_or("")};
}

}  // namespace

const std::vector<BuiltinSpecialty>& builtin_specialties() {
  return kBuiltins;
}

SpecialtyNames specialty_names(Repository& repo, const TenantScope& scope) {
  SpecialtyNames names;
  // The built-ins are filled in first and stored rows only add keys not yet present. A stored row
  // that reuses a built-in key, or a second row with the same key, never replaces the first names.
  for (const auto& entry : kBuiltins) names[entry.key] = {entry.name_en, entry.name_ar};
  for (const auto& row : repo.custom_specialties(scope))
    if (auto key = text_field(row.document, "entryKey"); key && !names.contains(*key))
      names[*key] = names_of(row);
  return names;
}

Json specialty_catalog(Repository& repo, const TenantScope& scope) {
  Json out = Json::array();
  for (const auto& entry : kBuiltins)
    out.push_back(specialty_answer(entry.key, {entry.name_en, entry.name_ar}, false));
  for (const auto& row : repo.custom_specialties(scope))
    out.push_back(specialty_answer(text_field(row.document, "entryKey").value_or(""), names_of(row), true));
  return {{"specialties", std::move(out)}};
}

bool specialty_key_taken(Repository& repo, const TenantScope& scope, const std::string& key) {
  // The built-in keys are checked in memory before the clinic's rows are queried.
  for (const auto& entry : kBuiltins)
    if (key == entry.key) return true;
  return repo.specialty_by_key(scope, key).has_value();
}

sync::EntityStore specialty_store() {
  auto store = sync::table_store(kSpecialtiesTable);
  auto stored_find = store.find;
  store.find = [stored_find](db::Database& db, const TenantScope& scope, const std::string& id) {
    // Built-in ids are answered without touching the database, for every clinic.
    if (const auto* entry = builtin_by_id(id)) return std::optional(builtin_row(*entry));
    return stored_find(db, scope, id);
  };
  auto stored_after = store.live_after;
  // Pages by id: the built-ins whose id is above after_id come first, then stored rows after the
  // last id handed out. Example: limit 15 from an empty after_id gives the ten built-ins, then at
  // most five stored rows after the last built-in id. Ids are compared as strings.
  store.live_after = [stored_after](db::Database& db, const TenantScope& scope, const std::string& after_id,
                                    std::int64_t limit) {
    std::vector<sync::EntityRow> out;
    for (const auto& entry : kBuiltins)
      if (entry.id > after_id && static_cast<std::int64_t>(out.size()) < limit)
        out.push_back(builtin_row(entry));
    const std::string after = out.empty() ? after_id : std::max(after_id, out.back().entity_id);
    const std::int64_t rest = limit - static_cast<std::int64_t>(out.size());
    // When the built-ins fill the whole limit, the table is not queried.
    if (rest > 0)
      for (auto& row : stored_after(db, scope, after, rest)) out.push_back(std::move(row));
    return out;
  };
  auto stored_count = store.live_count;
  store.live_count = [stored_count](db::Database& db, const TenantScope& scope) {
    // The ten built-ins are counted on top of the clinic's stored rows.
    return static_cast<std::int64_t>(kBuiltins.size()) + stored_count(db, scope);
  };
  store.read_pushed = [](const sync::OperationKind&, const Json& body) {
    // Every pushed kind is read as a create body, and only the request's fields are kept.
    return sync::PushedBody{true, read_specialty_request(body, http::BodyOrigin::Pushed).fields};
  };
  store.refuse_write = [](sync::Repository& repo, const TenantScope& scope, const sync::OperationKind&,
                          const Json& payload, const Json&) -> std::optional<sync::Refusal> {
    auto key = payload.find("entryKey");
    // A payload without a string entryKey is never refused here.
    if (key == payload.end() || !key->is_string()) return std::nullopt;
    // The doctors repository is opened on the sync repository's database, so the key check sees
    // the same connection.
    Repository doctors(repo.database());
    if (!specialty_key_taken(doctors, scope, key->get<std::string>())) return std::nullopt;
    return sync::Refusal{"ENTITY_EXISTS", "A specialty with this key exists already"};
  };
  return store;
}

}  // namespace n6::service::doctors
