/*
 * Turns stored doctor-area rows into answer documents, filling a missing or mistyped field with
 * null or a default instead of failing. doctor_detail starts from doctor_summary and adds to it.
 * put_specialty resolves the specialty for both the answers and the replica row. Each of a
 * doctor's services goes through service_answer, and payments and catalog entries get their own
 * shapes.
 */
#include "doctors/doctor_record.hpp"

namespace n6::service::doctors {

namespace {

// A present field is copied whatever its type, and only an absent one becomes null.
Json field_or_null(const Json& document, const char* field) {
  auto it = document.find(field);
  return it == document.end() ? Json(nullptr) : *it;
}

// A field that is present but not text also gets the fallback.
Json text_or(const Json& document, const char* field, const char* fallback) {
  auto it = document.find(field);
  return it != document.end() && it->is_string() ? *it : Json(fallback);
}

// specialtyId and both names: a catalog key with its entry's names, or a custom name (no key).
void put_specialty(Json& out, const Json& document, const SpecialtyNames& names) {
  // The key wins when both are text. A key missing from the catalog keeps its id with both names
  // null: key "x" unknown gives specialtyId "x" and null names.
  auto key = text_field(document, "specialtyId");
  auto custom = text_field(document, "customSpecialtyName");
  // All three start as null, so a doctor with neither a key nor a custom name shows no specialty.
  out["specialtyId"] = nullptr;
  out["specialtyNameEn"] = nullptr;
  out["specialtyNameAr"] = nullptr;
  if (key) {
    out["specialtyId"] = *key;
    if (auto it = names.find(*key); it != names.end()) {
      out["specialtyNameEn"] = it->second.en;
      out["specialtyNameAr"] = it->second.ar;
    }
  } else if (custom) {
    out["specialtyNameEn"] = *custom;
    out["specialtyNameAr"] = *custom;
  }
}

// Output follows the order of the given rows.
Json ordered_services(const std::vector<sync::EntityRow>& services) {
  Json out = Json::array();
  for (const auto& service : services) out.push_back(service_answer(service));
  return out;
}

}  // namespace

std::optional<std::string> text_field(const Json& document, const char* field) {
  auto it = document.find(field);
  // Non-text values count as absent, just like missing ones.
  if (it == document.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Json doctor_summary(const DoctorRecord& doctor, const SpecialtyNames& names) {
  const Json& d = doctor.document;
  Json out = {{"partyId", doctor.entity_id},
              {"name", text_or(d, "name", "")},
              {"phone", field_or_null(d, "phone")},
              {"email", field_or_null(d, "email")}};
  put_specialty(out, d, names);
  out["gender"] = field_or_null(d, "gender");
  // A doctor with no stored status is shown as active.
  out["status"] = text_or(d, "status", "active");
  Json percent = field_or_null(d, "defaultCommissionPercent");
  // A missing or non-numeric commission shows as 30 percent, the same default a new doctor is
  // given on create.
  out["defaultCommissionPercent"] = percent.is_number() ? percent : Json(30);
  return out;
}

Json doctor_detail(const DoctorRecord& doctor, const SpecialtyNames& names,
                   const std::vector<sync::EntityRow>& services, Json financial_summary, Json work_history) {
  const Json& d = doctor.document;
  Json out = doctor_summary(doctor, names);
  for (const char* field :
       {"secondaryPhone", "subSpecialty", "licenseNumber", "nationalId", "dateOfBirth", "address"})
    out[field] = field_or_null(d, field);
  out["notes"] = text_or(d, "notes", "");
  Json schedule = field_or_null(d, "schedule");
  // A missing or non-list schedule becomes an empty list, so clients can always iterate it.
  out["schedule"] = schedule.is_array() ? schedule : Json::array();
  out["services"] = ordered_services(services);
  out["financialSummary"] = std::move(financial_summary);
  out["workHistory"] = std::move(work_history);
  out["createdAt"] = iso_time(doctor.created_at);
  out["updatedAt"] = iso_time(doctor.updated_at);
  return out;
}

Json doctor_replica_document(const DoctorRecord& doctor, const SpecialtyNames& names,
                             const std::vector<sync::EntityRow>& services) {
  // Starting from the stored document keeps every stored field, and the specialty fields are then
  // overwritten with their resolved values.
  Json out = doctor.document;
  put_specialty(out, doctor.document, names);
  // Mirrors the resolved id, so a custom specialty has a null specialtyKey.
  out["specialtyKey"] = out["specialtyId"];
  out["services"] = ordered_services(services);
  return out;
}

Json service_answer(const sync::EntityRow& service) {
  const Json& d = service.document;
  Json active = field_or_null(d, "active");
  return {{"id", service.entity_id},
          {"partyId", field_or_null(d, "partyId")},
          {"name", text_or(d, "name", "")},
          {"code", field_or_null(d, "code")},
          {"priceMinor", field_or_null(d, "priceMinor").is_number_integer() ? d.at("priceMinor") : Json(0)},
          {"currency", text_or(d, "currency", "ILS")},
          {"commissionPercent", field_or_null(d, "commissionPercent")},
          // A service an older push disabled as a generic document holds its status instead.
          {"active", active.is_boolean() ? active : Json(d.value("status", Json()) != "inactive")},
          {"notes", field_or_null(d, "notes")},
          {"createdAt", iso_time(service.created_at)},
          {"updatedAt", iso_time(service.updated_at)}};
}

Json payment_answer(const sync::EntityRow& payment) {
  const Json& d = payment.document;
  return {{"id", payment.entity_id},
          {"partyId", field_or_null(d, "partyId")},
          {"amountMinor", field_or_null(d, "amountMinor")},
          {"currency", text_or(d, "currency", "ILS")},
          {"paidAt", field_or_null(d, "paidAt")},
          {"paymentMethod", field_or_null(d, "paymentMethod")},
          {"note", field_or_null(d, "note")},
          {"reference", field_or_null(d, "reference")},
          {"ledgerTransactionId", nullptr},
          {"createdByUserId", payment.created_by_user_id},
          {"createdAt", iso_time(payment.created_at)},
          {"reversedAt", field_or_null(d, "reversedAt")},
          {"reversalReason", field_or_null(d, "reversalReason")}};
}

Json specialty_answer(const std::string& key, const SpecialtyName& name, bool custom) {
  return {{"id", key}, {"nameEn", name.en}, {"nameAr", name.ar}, {"custom", custom}};
}

}  // namespace n6::service::doctors
