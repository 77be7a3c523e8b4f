#include "sync/replica_repository.hpp"

#include <algorithm>

#include "db/sql_text.hpp"
#include "patients/patients_repository.hpp"
#include "tooth_notes/tooth_notes_repository.hpp"

namespace n6::service::sync {

namespace {

constexpr const char* kStoredColumns =
    "entity_type, entity_id, document, deleted_at, created_at, updated_at, created_by_operation_id";

StoredEntity stored_from(const db::Statement& s) {
  StoredEntity e;
  e.entity_type = s.text(0);
  e.entity_id = s.text(1);
  e.document = db::parse_json_column(s.text(2), Json::object());
  e.deleted_at = s.opt_int64(3);
  e.created_at = s.int64(4);
  e.updated_at = s.int64(5);
  e.created_by_operation_id = s.text(6);
  return e;
}

StoredEntity stored_of_patient(const patients::PatientRecord& p) {
  StoredEntity e;
  e.entity_type = patients::kPatientEntityType;
  e.entity_id = p.party_id;
  e.document = p.document;
  e.deleted_at = p.deleted_at;
  e.created_at = p.created_at;
  e.updated_at = p.updated_at;
  e.created_by_operation_id = p.created_by_operation_id;
  return e;
}

StoredEntity stored_of_note(const tooth_notes::ToothNoteRecord& n) {
  StoredEntity e;
  e.entity_type = tooth_notes::kToothNoteEntityType;
  e.entity_id = n.id;
  e.document = tooth_notes::replica_document(n);
  e.deleted_at = n.deleted_at;
  e.created_at = n.created_at;
  e.updated_at = n.updated_at;
  e.created_by_operation_id = n.created_by_operation_id;
  return e;
}

}  // namespace

std::optional<std::int64_t> ReplicaRepository::latest_event_id(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare("SELECT last_event_id FROM sync_change_heads WHERE tenant_id = ?");
  stmt.bind(1, scope.tenant_id());
  if (!stmt.step()) return std::nullopt;
  return stmt.int64(0);
}

std::optional<TimeMs> ReplicaRepository::first_event_time_after(const TenantScope& scope,
                                                                std::int64_t after_event_id) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT created_at FROM sync_change_log WHERE tenant_id = ? AND event_id > ? ORDER BY event_id LIMIT "
      "1");
  stmt.bind_all(scope.tenant_id(), after_event_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.int64(0);
}

std::vector<StoredEntity> ReplicaRepository::live_entities(const TenantScope& scope,
                                                           const std::string& entity_type,
                                                           const std::string& after_id, std::int64_t limit) {
  if (entity_type == patients::kPatientEntityType) {
    std::vector<StoredEntity> out;
    for (const auto& p : patients::Repository(db_).live_after(scope, after_id, limit))
      out.push_back(stored_of_patient(p));
    return out;
  }
  if (entity_type == tooth_notes::kToothNoteEntityType) {
    std::vector<StoredEntity> out;
    for (const auto& n : tooth_notes::Repository(db_).live_after(scope, after_id, limit))
      out.push_back(stored_of_note(n));
    return out;
  }
  auto conn = db_.acquire();
  auto stmt =
      conn->prepare(std::string("SELECT ") + kStoredColumns +
                    " FROM sync_entities WHERE tenant_id = ? AND entity_type = ? AND deleted_at IS NULL "
                    "AND entity_id > ? ORDER BY entity_id LIMIT ?");
  stmt.bind_all(scope.tenant_id(), entity_type, after_id, std::max<std::int64_t>(limit, 1));
  std::vector<StoredEntity> out;
  while (stmt.step()) out.push_back(stored_from(stmt));
  return out;
}

std::optional<StoredEntity> ReplicaRepository::entity(const TenantScope& scope,
                                                      const std::string& entity_type,
                                                      const std::string& entity_id) {
  if (entity_type == patients::kPatientEntityType) {
    auto p = patients::Repository(db_).find(scope, entity_id);
    if (!p) return std::nullopt;
    return stored_of_patient(*p);
  }
  if (entity_type == tooth_notes::kToothNoteEntityType) {
    auto n = tooth_notes::Repository(db_).find(scope, entity_id);
    if (!n) return std::nullopt;
    return stored_of_note(*n);
  }
  auto conn = db_.acquire();
  auto stmt = conn->prepare(std::string("SELECT ") + kStoredColumns +
                            " FROM sync_entities WHERE tenant_id = ? AND entity_type = ? AND entity_id = ?");
  stmt.bind_all(scope.tenant_id(), entity_type, entity_id);
  if (!stmt.step()) return std::nullopt;
  return stored_from(stmt);
}

std::map<std::string, std::int64_t> ReplicaRepository::live_counts(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT entity_type, COUNT(*) FROM sync_entities WHERE tenant_id = ? AND deleted_at IS NULL "
      "GROUP BY entity_type");
  stmt.bind(1, scope.tenant_id());
  std::map<std::string, std::int64_t> out;
  while (stmt.step()) out[stmt.text(0)] = stmt.int64(1);
  if (auto patients = patients::Repository(db_).live_count(scope); patients > 0)
    out[patients::kPatientEntityType] = patients;
  if (auto notes = tooth_notes::Repository(db_).live_count(scope); notes > 0)
    out[tooth_notes::kToothNoteEntityType] = notes;
  return out;
}

std::string ReplicaRepository::patient_scope(const TenantScope& scope) {
  auto conn = db_.acquire();
  auto stmt = conn->prepare(
      "SELECT r.patient_scope FROM memberships m JOIN roles r ON r.id = m.role_id "
      "WHERE m.tenant_id = ? AND m.user_id = ?");
  stmt.bind_all(scope.tenant_id(), scope.user_id());
  if (stmt.step() && stmt.text(0) == "own") return "own";
  return "all";
}

std::set<std::string> ReplicaRepository::patients_created_by_user(const TenantScope& scope) {
  return patients::Repository(db_).created_by(scope, scope.user_id());
}

}  // namespace n6::service::sync
