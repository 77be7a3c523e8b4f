// The specialty catalog: fixed built-in entries every clinic has (answered with the clinic's own
// rows, never stored), and the clinic's own entries in `dental_catalog_specialties`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "doctors/doctor_record.hpp"
#include "doctors/doctors_repository.hpp"
#include "sync/entity_store.hpp"

namespace n6::service::doctors {

struct BuiltinSpecialty {
  const char* id;  // fixed row id of the replica's row
  const char* key;
  const char* name_en;
  const char* name_ar;
};

const std::vector<BuiltinSpecialty>& builtin_specialties();

// Every key with its names: built-ins, then the clinic's own.
SpecialtyNames specialty_names(Repository& repo, const TenantScope& scope);
// {specialties}: built-ins first, then the clinic's own by English name.
Json specialty_catalog(Repository& repo, const TenantScope& scope);
bool specialty_key_taken(Repository& repo, const TenantScope& scope, const std::string& key);

// The specialties' store: the clinic's rows, with the built-ins as rows of every clinic.
sync::EntityStore specialty_store();

}  // namespace n6::service::doctors
