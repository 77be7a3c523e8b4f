/*
 * The online write calls for doctors, their services and payments, and the specialty catalog. Each
 * store is built once and shared. A call on a doctor's rows goes through Change, which locks the
 * doctor and requires it to be live; row_of_doctor then locks the service or payment and checks
 * that it belongs to that doctor. Creates hash the user id and the stated body into a fingerprint
 * and pass it to sync::create_row together with a retry id from the client or a generated one.
 */
#include "doctors/doctor_writes.hpp"

#include "common/security.hpp"
#include "db/sql_text.hpp"
#include "doctors/doctor_specialties.hpp"
#include "doctors/doctor_store.hpp"
#include "doctors/doctors_area.hpp"
#include "doctors/doctors_repository.hpp"
#include "sync/online_rows.hpp"

namespace n6::service::doctors {

namespace {

const sync::EntityStore& doctors() {
  // A function-local static is built once, on first use.
  static const sync::EntityStore instance = entity_store();
  return instance;
}
const sync::EntityStore& services() {
  static const sync::EntityStore instance = service_store();
  return instance;
}
const sync::EntityStore& payments() {
  static const sync::EntityStore instance = payment_store();
  return instance;
}
const sync::EntityStore& specialties() {
  static const sync::EntityStore instance = specialty_store();
  return instance;
}

ApiError doctor_not_found() {
  return ApiError(404, "NOT_FOUND", "Doctor not found");
}

// A catalog key the clinic does not know is refused online (a device's older body keeps it).
void check_specialty(Repository& repo, const TenantScope& scope, const Json& fields) {
  auto key = fields.find("specialtyId");
  if (key == fields.end() || !key->is_string()) return;
  // The key must be a built-in key or a key of the clinic's own specialties.
  if (specialty_names(repo, scope).contains(key->get<std::string>())) return;
  throw validation_error("Unknown specialty", {{"specialtyId", "invalid_value", "Unknown specialty"}});
}

// One online change of a doctor's rows: the doctor locked first (the order every writer keeps)
// and live.
struct Change : sync::OnlineChange {
  Change(ServiceContext& service, const TenantScope& scope, const std::string& party_id)
      : OnlineChange(service, scope, kDoctorEntityType, party_id) {
    auto doctor = doctors().find(db(), scope, party_id);
    if (!doctor || doctor->deleted_at) throw doctor_not_found();
    this->doctor = *doctor;
  }
  DoctorRecord doctor;
};

// The live row of that doctor, locked.
sync::EntityRow row_of_doctor(Change& change, const sync::EntityStore& store, const std::string& party_id,
                              const std::string& id, const char* missing) {
  // The row is locked before it is read. A row of another doctor gets the same 404 as a missing
  // row.
  change.lock(store.entity_type, id);
  auto row = store.find(change.db(), change.scope(), id);
  if (!row || row->deleted_at || row->document.value("partyId", "") != party_id)
    throw ApiError(404, "NOT_FOUND", missing);
  return *row;
}

}  // namespace

DoctorRecord live_doctor(ServiceContext& service, const TenantScope& scope, const std::string& party_id) {
  // Reads without a Change, so no lock is taken.
  auto doctor = Repository(service.db()).find(scope, party_id);
  if (!doctor || doctor->deleted_at) throw doctor_not_found();
  return *doctor;
}

Created create_doctor(ServiceContext& service, const TenantScope& scope, const CreateRequest& request) {
  Repository repo(service.db());
  check_specialty(repo, scope, request.fields);
  const std::string party_id = request.id.value_or(security::uuid_v7(service.now()));
  // The fingerprint covers the user and the validated fields, taken before serviceIds are
  // generated below. A body that named no ids therefore keeps the same fingerprint however many
  // ids are drawn.
  const std::string fingerprint =
      security::sha256_hex(scope.user_id() + "\n" + db::dump_json(request.fields));
  Json document = request.fields;
  // Ids are drawn here when the caller named none, one per listed service, so insert_services uses
  // them rather than drawing its own.
  if (!document.contains("serviceIds")) {
    Json ids = Json::array();
    for (std::size_t i = 0; i < document.value("services", Json::array()).size(); ++i)
      ids.push_back(security::uuid_v7(service.now()));
    document["serviceIds"] = std::move(ids);
  }
  // A plain OnlineChange is used, because the doctor does not exist yet and Change would refuse
  // it.
  sync::OnlineChange change(service, scope, kDoctorEntityType, party_id);
  auto created = sync::create_row(change, doctors(), party_id, document, fingerprint, "doctor");
  return {created.row, created.repeated};
}

DoctorRecord update_doctor(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                           const Json& changes) {
  Repository repo(service.db());
  // The specialty key is checked before the doctor is locked.
  check_specialty(repo, scope, changes);
  Change change(service, scope, party_id);
  return sync::update_row(change, doctors(), change.doctor, changes);
}

void delete_doctor(ServiceContext& service, const TenantScope& scope, const std::string& party_id) {
  Change change(service, scope, party_id);
  sync::delete_row(change, doctors(), change.doctor);
}

sync::EntityRow add_service(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const CreateRequest& request) {
  Change change(service, scope, party_id);
  // Without a client id, the service takes the change's operation id.
  const std::string id = request.id.value_or(change.operation_id);
  // The party id is part of the fingerprint, so the same body sent for two doctors does not match.
  const std::string fingerprint =
      security::sha256_hex(scope.user_id() + "\n" + party_id + "\n" + db::dump_json(request.fields));
  Json document = request.fields;
  document["partyId"] = party_id;
  return sync::create_row(change, services(), id, document, fingerprint, "service").row;
}

sync::EntityRow change_service(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                               const std::string& service_id, const Json& changes) {
  Change change(service, scope, party_id);
  auto row = row_of_doctor(change, services(), party_id, service_id, "Service not found");
  return sync::update_row(change, services(), row, changes);
}

sync::EntityRow record_payment(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                               const Json& fields, const std::string& fingerprint_extra) {
  const std::string id = fields.at("idempotencyKey").get<std::string>();
  Json stated = fields;
  // paidAt is left out of the fingerprint, because online it defaults to the current time and
  // would differ between retries.
  stated.erase("paidAt");
  const std::string fingerprint = security::sha256_hex(scope.user_id() + "\n" + party_id + "\n" +
                                                       db::dump_json(stated) + "\n" + fingerprint_extra);
  Change change(service, scope, party_id);
  change.lock(kPaymentEntityType, id);
  // The overpayment check runs only for a new payment, so repeating a recorded payment is not
  // refused for an amount that is already counted.
  if (!payments().find(change.db(), scope, id))
    if (auto refusal = overpayment_refusal(change.db(), scope, party_id, fields))
      throw ApiError(409, refusal->code, refusal->reason);
  Json document = fields;
  document["partyId"] = party_id;
  return sync::create_row(change, payments(), id, document, fingerprint, "payment").row;
}

sync::EntityRow reverse_payment(ServiceContext& service, const TenantScope& scope,
                                const std::string& party_id, const std::string& payment_id,
                                const Json& changes) {
  {
    Change change(service, scope, party_id);
    auto row = row_of_doctor(change, payments(), party_id, payment_id, "Payment not found");
    // A payment that is already reversed is returned unchanged, with no second update.
    if (row.document.value("status", "") == "reversed") return row;
    sync::update_row(change, payments(), row, changes);
  }
  // The block ends the Change before the row is read again, so the stored row is returned,
  // including the reversedAt that the store's update stamps.
  return *payments().find(service.db(), scope, payment_id);
}

Json create_specialty(ServiceContext& service, const TenantScope& scope, const SpecialtyRequest& request) {
  const std::string id = request.id.value_or(security::uuid_v7(service.now()));
  // Without an entryKey, the key is "custom-" followed by the id.
  const std::string key = request.entry_key.value_or("custom-" + id);
  Json document = request.fields;
  document["entryKey"] = key;
  const std::string fingerprint = security::sha256_hex(scope.user_id() + "\n" + db::dump_json(document));
  // The change is keyed on the entry key, so two creates with the same key are handled one at a
  // time.
  sync::OnlineChange change(service, scope, kSpecialtyEntityType, "key:" + key);
  change.lock(kSpecialtyEntityType, id);
  Repository repo(change.db());
  auto existing = specialties().find(change.db(), scope, id);
  // The key check runs only for a new id; a repeat of the same id goes on to create_row.
  if (!existing && specialty_key_taken(repo, scope, key))
    throw ApiError(409, "CONFLICT", "A specialty with this key exists already");
  auto row = sync::create_row(change, specialties(), id, document, fingerprint, "specialty").row;
  return specialty_answer(
      key, {text_field(row.document, "nameEn").value_or(""), text_field(row.document, "nameAr").value_or("")},
      true);
}

}  // namespace n6::service::doctors
