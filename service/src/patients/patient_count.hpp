// The kept number of live patients of each clinic (`dental_patient_counts`), so a page of the
// patient list does not count every patient of the clinic again. Triggers on dental_patients
// keep it, whatever writes the rows (online routes, pushes, migrations, seeds).
#pragma once

#include <cstdint>
#include <string>

#include "db/database.hpp"

namespace n6::service::patients {

// The migration's table, the partial indexes of live patients that serve the list's order,
// and the first counts.
extern const std::string_view kLiveCountSql;

// Creates the triggers that keep the counts (their text differs between the stores). On
// PostgreSQL they run at commit, so a transaction takes the count's row lock last and holds it
// only while it commits.
void keep_live_counts(db::Database& db);

// The clinic's live patients.
std::int64_t live_patient_count(db::Connection& conn, const std::string& tenant_id);

}  // namespace n6::service::patients
