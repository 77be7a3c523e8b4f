// The doctors area's entity stores: the pushed doctor, service, payment and specialty kinds,
// bootstrap, pull and status read and write the area's tables through them. Services and
// payments belong to their doctor (pushes name it in `partyId`); the replica's doctor row
// carries the doctor's services, so a service change logs a "doctor" event too.
#include <algorithm>
#include <array>

#include "common/security.hpp"
#include "doctors/doctor_finance.hpp"
#include "doctors/doctor_request.hpp"
#include "doctors/doctor_specialties.hpp"
#include "doctors/doctor_store.hpp"
#include "doctors/doctors_area.hpp"
#include "doctors/doctors_repository.hpp"
#include "sync/field_merge.hpp"

namespace n6::service::doctors {

namespace {

// Services and payments name their doctor in partyId. A party id the service does not know is
// answered with DENTAL_DOCTOR_NOT_FOUND.
const sync::Owner kDoctorOwner{kDoctorEntityType,
                               "partyId",
                               "partyId",
                               "party_id",
                               "DENTAL_DOCTOR_NOT_FOUND",
                               "The doctor is not known to the service"};

// The doctor's document without the fields that name its new services.
sync::EntityRow without_services(const sync::EntityRow& row) {
  sync::EntityRow doctor = row;
  // Each field is erased from both the document and its field clocks, so no clock is left for a
  // field the row no longer holds.
  for (const char* field : {"services", "serviceIds", "partyId", "id"}) {
    doctor.document.erase(field);
    doctor.field_clocks.erase(field);
  }
  return doctor;
}

// The services a new doctor's document lists, as rows of their own: ids from `serviceIds` when
// the request named them, each stamped like the doctor, in the request's order.
void insert_services(db::Database& db, const TenantScope& scope, const sync::EntityRow& row) {
  const Json services = row.document.value("services", Json());
  const Json ids = row.document.value("serviceIds", Json());
  if (!services.is_array()) return;
  // Every service field is stamped with the doctor's name clock, or with an empty clock when the
  // doctor's row has none.
  const std::string clock =
      row.field_clocks.contains("name") ? row.field_clocks["name"].get<std::string>() : std::string();
  sync::TableRows services_table(db, kServicesTable);
  for (std::size_t i = 0; i < services.size(); ++i) {
    if (!services[i].is_object()) continue;
    // Starting from the doctor's row keeps the doctor's tenant, operation and timestamps. The
    // type, id, document and the marks reset below are replaced.
    sync::EntityRow service = row;
    service.entity_type = kServiceEntityType;
    // The id at the same index in serviceIds is used when it is a string; otherwise a new UUIDv7
    // is made from the doctor's creation time.
    service.entity_id = ids.is_array() && i < ids.size() && ids[i].is_string()
                            ? ids[i].get<std::string>()
                            : security::uuid_v7(row.created_at);
    service.document = services[i];
    service.document["partyId"] = row.entity_id;
    if (!service.document.contains("active")) service.document["active"] = true;
    service.field_clocks = Json::object();
    for (const auto& [field, value] : service.document.items()) service.field_clocks[field] = clock;
    service.request_hash.reset();
    service.deleted_at.reset();
    service.deleted_by_operation_id.reset();
    // Offsetting by the index keeps the request's order in creation time. Example: three services
    // of a doctor created at T get T, T+1 and T+2.
    service.created_at = row.created_at + static_cast<TimeMs>(i);
    // An existing id is skipped, so running this again for the same doctor adds nothing twice.
    if (!services_table.find(scope, service.entity_id)) services_table.insert(scope, service);
  }
}

void insert_doctor(db::Database& db, const TenantScope& scope, const sync::EntityRow& row) {
  // The doctor row is written without the service fields first; its services then become rows of
  // their own.
  sync::TableRows(db, kDoctorsTable).insert(scope, without_services(row));
  insert_services(db, scope, row);
}

// The "doctor" event a change of one of its services makes (the replica's row holds them).
void log_doctor_change(db::Database& db, const TenantScope& scope, const sync::EntityRow& service) {
  if (service.deleted_at) return;  // removed with its doctor: the doctor's own delete says it
  auto party = service.document.find("partyId");
  if (party == service.document.end() || !party->is_string()) return;
  // The event names only the services field and carries the service's operation id and update
  // time.
  sync::Repository(db).append_change(scope, kDoctorEntityType, party->get<std::string>(), "upsert",
                                     {"services"}, service.updated_by_operation_id, service.updated_at);
}

std::vector<sync::EntityRow> generic_of_doctor(sync::Repository& repo, const TenantScope& scope,
                                               const char* entity_type, const std::string& party_id) {
  std::vector<sync::EntityRow> out;
  for (auto& row : repo.live_entities_mentioning(scope, entity_type, party_id))
    if (row.document.value("doctorPartyId", "") == party_id) out.push_back(std::move(row));
  return out;
}

}  // namespace

std::optional<sync::Refusal> doctor_deletion_refusal(sync::Repository& repo, const TenantScope& scope,
                                                     const std::string& party_id) {
  // A visit in progress is checked first, so its refusal wins over the history refusal.
  for (const auto& visit : generic_of_doctor(repo, scope, "visit", party_id))
    if (visit.document.value("status", "") == "in_progress")
      return sync::Refusal{"DENTAL_VISIT_IN_PROGRESS",
                           "The doctor has a visit in progress; set the doctor inactive instead"};
  Repository doctors(repo.database());
  if (doctors.has_allocations(scope, party_id) || !doctors.payments_of(scope, party_id).empty())
    return sync::Refusal{"DENTAL_DOCTOR_HAS_HISTORY",
                         "The doctor has treatment shares or payments; set the doctor inactive instead"};
  return std::nullopt;
}

void cancel_doctor_appointments(sync::Repository& repo, const TenantScope& scope, const std::string& party_id,
                                const sync::DeleteContext& context) {
  // Only these three statuses are open; every other appointment is left as it is.
  constexpr std::array<std::string_view, 3> kOpen = {"scheduled", "confirmed", "arrived"};
  for (auto& appointment : generic_of_doctor(repo, scope, "appointment", party_id)) {
    const std::string status = appointment.document.value("status", "");
    if (std::find(kOpen.begin(), kOpen.end(), status) == kOpen.end()) continue;
    // Each appointment is locked, stamped with the delete's HLC and operation id, written at the
    // delete's time, and logged as an upsert of status.
    repo.lock_entity(scope, appointment.entity_type, appointment.entity_id);
    appointment.document["status"] = "cancelled";
    appointment.field_clocks["status"] = sync::format_hlc(context.stamp);
    appointment.updated_by_operation_id = context.operation_id;
    repo.update_entity(scope, appointment, context.now);
    repo.append_change(scope, appointment.entity_type, appointment.entity_id, "upsert", {"status"},
                       context.operation_id, context.now);
  }
}

std::optional<sync::Refusal> overpayment_refusal(db::Database& db, const TenantScope& scope,
                                                 const std::string& party_id, const Json& fields) {
  const Json amount = fields.value("amountMinor", Json());
  // Without an integer amount nothing is refused here.
  if (!amount.is_number_integer()) return std::nullopt;
  const auto finance = doctor_finance(db, scope, party_id, true);
  std::int64_t converted = 0;
  try {
    // The amount is converted from its currency, which defaults to ILS when none is given, into
    // the doctor's display currency using the finance rates. A currency that money rejects becomes
    // a VALIDATION_ERROR refusal.
    converted =
        money::convert(amount.get<std::int64_t>(),
                       money::normalize_currency(fields.value("currency", Json("ILS")).get<std::string>()),
                       finance.money.display_currency, finance.money.rates);
  } catch (const money::MoneyError& e) {
    return sync::Refusal{"VALIDATION_ERROR", e.what()};
  }
  // Paying exactly what remains is allowed. Example: with 5000 remaining, an amount that converts
  // to 5000 passes and one that converts to 5001 is refused.
  if (converted <= finance.remaining_minor) return std::nullopt;
  return sync::Refusal{"DENTAL_DOCTOR_OVERPAYMENT", "The amount is above what remains payable to the doctor"};
}

void split_moved_services(db::Database& db) {
  // The tenant and doctor ids are collected inside the inner block, so the query's connection is
  // released before any row is written.
  std::vector<std::pair<std::string, std::string>> held;  // tenant, doctor
  {
    auto conn = db.acquire();
    auto stmt = conn->prepare("SELECT tenant_id, party_id FROM dental_doctors WHERE extra LIKE ?");
    // The LIKE match is coarse; each row is checked again below for a real services field.
    stmt.bind(1, "%\"services\"%");
    while (stmt.step()) held.emplace_back(stmt.text(0), stmt.text(1));
  }
  for (const auto& [tenant, party_id] : held) {
    const auto scope = TrustedScope::of(tenant);
    sync::TableRows doctors(db, kDoctorsTable);
    auto row = doctors.find(scope, party_id);
    if (!row || !row->document.contains("services")) continue;
    // The doctor row loses its service fields, then the services come from the unstripped copy. A
    // second run finds no services field and skips the doctor.
    doctors.write(scope, without_services(*row));
    insert_services(db, scope, *row);
  }
}

sync::EntityStore entity_store() {
  auto store = sync::table_store(kDoctorsTable);
  // Creating a doctor also inserts the services its document lists.
  store.insert = insert_doctor;
  store.replica_document = [](db::Database& db, const TenantScope& scope, const sync::EntityRow& row) {
    Repository repo(db);
    // The replica's doctor document is built with the clinic's specialty names and the doctor's
    // service rows.
    return doctor_replica_document(row, specialty_names(repo, scope), repo.services_of(scope, row.entity_id));
  };
  store.read_pushed = [](const sync::OperationKind& kind, const Json& body) {
    // A create is read as a doctor create, including services and serviceIds; any other kind is
    // read as a partial update.
    if (kind.effect == sync::Effect::Create)
      return sync::PushedBody{true, read_doctor_create(body, http::BodyOrigin::Pushed).fields};
    return sync::PushedBody{false, read_doctor_update(body, http::BodyOrigin::Pushed)};
  };
  store.not_found_code = "DENTAL_DOCTOR_NOT_FOUND";
  store.refuse_delete = [](sync::Repository& repo, const TenantScope& scope, const sync::EntityRow& row) {
    return doctor_deletion_refusal(repo, scope, row.entity_id);
  };
  store.after_delete = [](sync::Repository& repo, const TenantScope& scope, const sync::EntityRow& row,
                          const sync::DeleteContext& context) {
    // Once the doctor is deleted, its open appointments are cancelled.
    cancel_doctor_appointments(repo, scope, row.entity_id, context);
  };
  return store;
}

sync::EntityStore service_store() {
  auto store = sync::table_store(kServicesTable);
  store.insert = [](db::Database& db, const TenantScope& scope, const sync::EntityRow& row) {
    // Each service insert or update also logs a "doctor" change, because the replica's doctor row
    // carries its services.
    sync::TableRows(db, kServicesTable).insert(scope, row);
    log_doctor_change(db, scope, row);
  };
  store.update = [](db::Database& db, const TenantScope& scope, const sync::EntityRow& row) {
    sync::TableRows(db, kServicesTable).write(scope, row);
    log_doctor_change(db, scope, row);
  };
  store.live_of_owner = [](db::Database& db, const TenantScope& scope, const std::string& party_id) {
    return Repository(db).services_of(scope, party_id);
  };
  store.read_pushed = [](const sync::OperationKind& kind, const Json& body) {
    // A status change only sets active to false and ignores the body.
    if (kind.effect == sync::Effect::SetStatus) return sync::PushedBody{false, {{"active", false}}};
    if (kind.effect == sync::Effect::Create)
      return sync::PushedBody{true, read_service_create(body, http::BodyOrigin::Pushed).fields};
    return sync::PushedBody{false, read_service_update(body, http::BodyOrigin::Pushed)};
  };
  store.owner = kDoctorOwner;
  store.not_found_code = "DENTAL_DOCTOR_SERVICE_NOT_FOUND";
  store.not_found_reason = "The service is not one of that doctor's";
  // Services are removed together with their doctor.
  store.removed_with = kDoctorEntityType;
  return store;
}

sync::EntityStore payment_store() {
  auto store = sync::table_store(kPaymentsTable);
  // A reversal keeps the time it was first made.
  store.update = [](db::Database& db, const TenantScope& scope, const sync::EntityRow& row) {
    sync::EntityRow payment = row;
    // reversedAt is stamped only once, the first time status is reversed, and an existing string
    // value is kept. It takes the row's update time and copies the status clock when there is one.
    if (payment.document.value("status", "") == "reversed" &&
        !payment.document.value("reversedAt", Json()).is_string()) {
      payment.document["reversedAt"] = iso_time(payment.updated_at);
      if (payment.field_clocks.contains("status"))
        payment.field_clocks["reversedAt"] = payment.field_clocks["status"];
    }
    sync::TableRows(db, kPaymentsTable).write(scope, payment);
  };
  store.read_pushed = [](const sync::OperationKind& kind, const Json& body) {
    if (kind.effect == sync::Effect::SetStatus)
      return sync::PushedBody{false, read_payment_reverse(body, http::BodyOrigin::Pushed)};
    // Every kind other than a status change is read as a create, with 0 passed as the time.
    return sync::PushedBody{true, read_payment_create(body, 0, http::BodyOrigin::Pushed)};
  };
  store.refuse_write = [](sync::Repository& repo, const TenantScope& scope, const sync::OperationKind& kind,
                          const Json& payload, const Json& fields) -> std::optional<sync::Refusal> {
    // Only creates are checked for overpayment. The partyId is lowercased before the doctor's
    // finances are looked up.
    if (kind.effect != sync::Effect::Create) return std::nullopt;
    const Json party = payload.value("partyId", Json());
    if (!party.is_string()) return std::nullopt;
    return overpayment_refusal(repo.database(), scope, to_lower_ascii(party.get<std::string>()), fields);
  };
  store.owner = kDoctorOwner;
  store.not_found_code = "DENTAL_PAYMENT_NOT_FOUND";
  store.not_found_reason = "The payment is not one of that doctor's";
  return store;
}

std::vector<sync::EntityStore> further_stores() {
  // The services, payments and specialties stores, in that order.
  return {service_store(), payment_store(), specialty_store()};
}

}  // namespace n6::service::doctors
