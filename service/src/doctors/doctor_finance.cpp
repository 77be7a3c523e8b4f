/*
 * Works out a doctor's money in the clinic's display currency. clinic_money resolves the tenant's
 * business template under its published overrides into a display currency and rates.
 * doctor_finance walks the doctor's shares of treatments and drops shares whose patient the caller
 * may not see, unless `whole_clinic` is set. Each share adds one work-history entry and its earned
 * amount, and each treatment adds its price once. Payments that are not reversed are then added,
 * and all three lists are converted into the display currency, with earned minus paid giving the
 * remaining payable.
 */
#include "doctors/doctor_finance.hpp"

#include <set>

#include "configuration/config_keys.hpp"
#include "configuration/configuration_repository.hpp"
#include "doctors/doctors_repository.hpp"
#include "patients/patients_repository.hpp"
#include "sync/patient_scope.hpp"
#include "sync/replica_repository.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service::doctors {

money::MoneyContext clinic_money(db::Database& db, const TenantScope& scope) {
  auto tenant = tenancy::Repository(db).tenant(scope);
  // A missing tenant resolves with an empty template name, so only the published overrides shape
  // the money context.
  return money::money_context(config::resolve(tenant ? tenant->business_template : "",
                                              configuration::Repository(db).published(scope).overrides,
                                              Json::object()));
}

DoctorFinance doctor_finance(db::Database& db, const TenantScope& scope, const std::string& party_id,
                             bool whole_clinic) {
  DoctorFinance out;
  out.money = clinic_money(db, scope);
  Repository repo(db);
  sync::ReplicaRepository replica(db);
  // The filter is built once for the caller and reused for every share.
  const auto filter = sync::PatientFilter::for_user(replica, scope);
  const auto* patient_type = sync::find_replica_type("patient");
  // The filter gets a bare patient row holding only the type and the id, so visibility rests on
  // the patient id alone.
  const auto visible = [&](const std::string& patient_id) {
    if (whole_clinic) return true;
    sync::EntityRow patient;
    patient.entity_type = "patient";
    patient.entity_id = patient_id;
    return filter.visible(*patient_type, patient);
  };

  std::vector<money::Amount> values, earned, paid;
  std::set<std::string> counted_treatments;
  out.work_history = Json::array();
  patients::Repository patients(db);
  for (const auto& a : repo.allocations_of(scope, party_id)) {
    if (!visible(a.patient_party_id)) continue;
    const std::string treatment_currency = a.treatment_currency.value_or("");
    // Several shares of one treatment count its price once: insert reports false from the second
    // share on.
    if (counted_treatments.insert(a.treatment_id).second)
      values.push_back({a.treatment_price_minor, treatment_currency});
    // A share's currency falls back to the treatment's, and to "" when both are missing.
    const std::string currency = a.currency.value_or(treatment_currency);
    earned.push_back({a.doctor_earned_minor, currency});
    auto patient = patients.find(scope, a.patient_party_id);
    // Hundredths become a whole number when exact and a decimal otherwise: 3000 gives 30, and 1250
    // gives 12.5.
    const Json percent = a.commission_percent_hundredths % 100 == 0
                             ? Json(a.commission_percent_hundredths / 100)
                             : Json(static_cast<double>(a.commission_percent_hundredths) / 100.0);
    out.work_history.push_back(
        {{"treatmentId", a.treatment_id},
         {"patientPartyId", a.patient_party_id},
         {"patientName", patient ? patient->document.value("name", Json("")) : Json("")},
         {"toothIds", a.tooth_ids},
         {"treatmentNameEn", a.treatment_name_en ? Json(*a.treatment_name_en) : Json(nullptr)},
         {"treatmentNameAr", a.treatment_name_ar ? Json(*a.treatment_name_ar) : Json(nullptr)},
         {"serviceName", a.doctor_service_name ? Json(*a.doctor_service_name) : Json(nullptr)},
         {"createdAt", iso_time(a.created_at)},
         {"treatmentPriceMinor", a.treatment_price_minor},
         {"totalMaterialCostMinor", a.total_material_cost_minor},
         {"currency", money::normalize_currency(currency)},
         {"commissionBasis", a.commission_basis},
         {"effectiveCommissionPercent", percent},
         {"doctorEarnedMinor", a.doctor_earned_minor}});
  }
  for (const auto& payment : repo.payments_of(scope, party_id)) {
    // A payment with no status counts as active, and only "reversed" ones are skipped.
    if (payment.document.value("status", "active") == "reversed") continue;
    const Json& amount = payment.document.value("amountMinor", Json());
    // A payment whose amount is missing or not a whole number is left out rather than failing the
    // summary.
    if (!amount.is_number_integer()) continue;
    paid.push_back({amount.get<std::int64_t>(), payment.document.value("currency", "")});
  }
  const std::string& target = out.money.display_currency;
  // Each sum reports whether any of its amounts had to be converted, and the summary ORs the three
  // flags.
  const auto value = money::sum_converted(values, target, out.money.rates);
  const auto earned_total = money::sum_converted(earned, target, out.money.rates);
  const auto paid_total = money::sum_converted(paid, target, out.money.rates);
  // This can go below zero when payments exceed earnings: earned 5000 and paid 6000 give -1000.
  out.remaining_minor = earned_total.minor - paid_total.minor;
  out.summary = {
      {"currency", target},
      {"totalTreatmentValueMinor", value.minor},
      {"doctorEarnedMinor", earned_total.minor},
      {"paidToDoctorMinor", paid_total.minor},
      {"remainingPayableMinor", out.remaining_minor},
      {"includesConvertedAmounts", value.converted || earned_total.converted || paid_total.converted}};
  return out;
}

}  // namespace n6::service::doctors
