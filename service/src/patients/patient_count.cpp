/*
 * Keeps a per-clinic count of live (not soft-deleted) patients in dental_patient_counts. The
 * migration text builds the table, two partial indexes and the first counts from existing rows;
 * keep_live_counts then installs dialect-specific triggers that adjust the count on every insert,
 * delete and relevant update, and live_patient_count reads it. Rows changed before the triggers
 * exist are not counted.
 */
#include "patients/patient_count.hpp"

namespace n6::service::patients {

// The list's order (search key, then id) over live patients only, for the whole clinic and for
// one creator (the "own" scope): a page walks only live entries of the index, in order.
const std::string_view kLiveCountSql = R"sql(CREATE INDEX dental_patients_live
  ON dental_patients(tenant_id, search_key, party_id) WHERE deleted_at IS NULL;
CREATE INDEX dental_patients_live_creator
  ON dental_patients(tenant_id, created_by_user_id, search_key, party_id) WHERE deleted_at IS NULL;
CREATE TABLE dental_patient_counts (
  tenant_id TEXT NOT NULL PRIMARY KEY,
  live BIGINT NOT NULL
);
INSERT INTO dental_patient_counts (tenant_id, live)
  SELECT tenant_id, COUNT(*) FROM dental_patients WHERE deleted_at IS NULL GROUP BY tenant_id;
)sql";

namespace {

// A row counts while deleted_at is empty; a change of deleted_at or of the clinic moves it.
constexpr std::string_view kSqliteTriggers = R"sql(CREATE TRIGGER dental_patients_count_insert
AFTER INSERT ON dental_patients WHEN NEW.deleted_at IS NULL
BEGIN
  INSERT INTO dental_patient_counts (tenant_id, live) VALUES (NEW.tenant_id, 1)
    ON CONFLICT (tenant_id) DO UPDATE SET live = live + 1;
END;
CREATE TRIGGER dental_patients_count_delete
AFTER DELETE ON dental_patients WHEN OLD.deleted_at IS NULL
BEGIN
  UPDATE dental_patient_counts SET live = live - 1 WHERE tenant_id = OLD.tenant_id;
END;
CREATE TRIGGER dental_patients_count_update
AFTER UPDATE OF deleted_at, tenant_id ON dental_patients
WHEN (OLD.deleted_at IS NULL) <> (NEW.deleted_at IS NULL) OR OLD.tenant_id <> NEW.tenant_id
BEGIN
  UPDATE dental_patient_counts SET live = live - 1
    WHERE tenant_id = OLD.tenant_id AND OLD.deleted_at IS NULL;
  INSERT INTO dental_patient_counts (tenant_id, live) SELECT NEW.tenant_id, 1 WHERE NEW.deleted_at IS NULL
    ON CONFLICT (tenant_id) DO UPDATE SET live = live + 1;
END;
)sql";

// One function serves all three operations. An update that changes neither liveness nor clinic
// returns early; otherwise the old row's clinic loses one if that row was live, and the new row's
// clinic gains one if it is live. Soft-deleting a live patient in clinic A gives A -1; moving a
// live patient from A to B gives A -1 and B +1.
constexpr std::string_view kPostgresTriggers = R"sql(CREATE FUNCTION dental_patients_count() RETURNS trigger
LANGUAGE plpgsql AS $body$
BEGIN
  IF TG_OP = 'UPDATE' AND (OLD.deleted_at IS NULL) = (NEW.deleted_at IS NULL)
     AND OLD.tenant_id = NEW.tenant_id THEN
    RETURN NULL;
  END IF;
  IF TG_OP <> 'INSERT' AND OLD.deleted_at IS NULL THEN
    UPDATE dental_patient_counts SET live = live - 1 WHERE tenant_id = OLD.tenant_id;
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.deleted_at IS NULL THEN
    INSERT INTO dental_patient_counts (tenant_id, live) VALUES (NEW.tenant_id, 1)
      ON CONFLICT (tenant_id) DO UPDATE SET live = dental_patient_counts.live + 1;
  END IF;
  RETURN NULL;
END
$body$;
CREATE CONSTRAINT TRIGGER dental_patients_count
AFTER INSERT OR DELETE OR UPDATE OF deleted_at, tenant_id ON dental_patients
DEFERRABLE INITIALLY DEFERRED
FOR EACH ROW EXECUTE FUNCTION dental_patients_count();
)sql";

}  // namespace

// Expects the table from kLiveCountSql and runs once, since the trigger text has no IF NOT EXISTS.
void keep_live_counts(db::Database& db) {
  auto conn = db.acquire();
  conn->exec(conn->dialect() == db::Dialect::Postgres ? kPostgresTriggers : kSqliteTriggers);
}

// A clinic without a counts row reads as 0.
std::int64_t live_patient_count(db::Connection& conn, const std::string& tenant_id) {
  auto stmt = conn.prepare("SELECT live FROM dental_patient_counts WHERE tenant_id = ?");
  stmt.bind_all(tenant_id);
  return stmt.step() ? stmt.int64(0) : 0;
}

}  // namespace n6::service::patients
