#include "tooth_notes/tooth_notes_area.hpp"

namespace n6::service::tooth_notes {

// `tooth_numbers` is a JSON list of FDI numbers. The manual offsets are the JSON text of a
// finite number (the statement interface binds integers and text only), null when unset. The
// field clocks name every field the note's document holds. `request_hash` is the fingerprint
// of the online create that made the note (its retries answer the same note).
std::vector<db::MigrationStep> migrations() {
  return {
      {1, R"sql(
CREATE TABLE dental_tooth_notes (
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  id TEXT NOT NULL,
  patient_party_id TEXT NOT NULL,
  note_text TEXT NOT NULL,
  tooth_numbers TEXT NOT NULL,
  manual_offset_x TEXT,
  manual_offset_y TEXT,
  field_clocks TEXT NOT NULL,
  created_by_user_id TEXT NOT NULL,
  created_by_operation_id TEXT NOT NULL,
  updated_by_operation_id TEXT NOT NULL,
  request_hash TEXT,
  deleted_at BIGINT,
  deleted_by_operation_id TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (tenant_id, id)
);
CREATE INDEX dental_tooth_notes_patient ON dental_tooth_notes(tenant_id, patient_party_id, created_at);
)sql"},
  };
}

}  // namespace n6::service::tooth_notes
