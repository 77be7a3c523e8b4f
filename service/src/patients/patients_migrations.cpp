#include "patients/patient_count.hpp"
#include "patients/patient_search.hpp"
#include "patients/patients_area.hpp"
#include "patients/patients_repository.hpp"
#include "sync/document_move.hpp"
#include "sync/synced_row.hpp"

namespace n6::service::patients {

// Known fields have columns; other fields of a pushed document stay in `extra` (JSON). The
// metadata columns are every synced table's (sync/synced_row.hpp). `search_key` is the
// lower-case name and phone with all digits in ASCII. Step 2 moves the patients that databases
// made before this table still hold as generic documents.
std::vector<db::MigrationStep> migrations() {
  static const std::string table = sync::synced_table_sql("dental_patients", "party_id", R"sql(  name TEXT,
  phone TEXT,
  age BIGINT,
  gender TEXT,
  description TEXT,
  conditions TEXT,
  extra TEXT NOT NULL,
  search_key TEXT NOT NULL,
)sql") + R"sql(CREATE INDEX dental_patients_name ON dental_patients(tenant_id, name, party_id);
CREATE INDEX dental_patients_creator ON dental_patients(tenant_id, created_by_user_id);
)sql";
  // Step 3: search keys under the search rule shared with the client (patient_search.hpp), ordered
  // by their bytes on both stores.
  db::MigrationStep search_keys{
      3, "CREATE INDEX dental_patients_search ON dental_patients(tenant_id, search_key, party_id);\n"};
  search_keys.run = rebuild_search_keys;
  // Step 4: the list reads pages from indexes of live patients and the clinic's kept count
  // (patient_count.hpp) instead of counting and walking deleted rows on every page.
  db::MigrationStep live_counts{4, kLiveCountSql};
  live_counts.run = keep_live_counts;
  return {{1, table},
          sync::move_documents_step(2, kPatientsTable),
          std::move(search_keys),
          std::move(live_counts)};
}

}  // namespace n6::service::patients
