/*
 * Seeds the demo clinic's doctors from a fixed table. Each entry is turned into the JSON body a
 * doctor create request carries, read by the same parser the API uses, and created through the
 * doctors' own write path, so demo doctors are stored like ones a user made. Entries whose id the
 * clinic already holds are skipped, which makes seeding repeatable.
 */
#include "demo/demo_doctors.hpp"

#include <vector>

#include "doctors/doctor_request.hpp"
#include "doctors/doctor_writes.hpp"
#include "doctors/doctors_repository.hpp"

namespace n6::service {

namespace {

struct DemoService {
  const char* id;
  const char* name;
  std::int64_t price_minor;  // ILS agorot
  // An entry without one sends null, not a number, as the service's commissionPercent.
  std::optional<double> commission_percent;
};

struct DemoDoctor {
  const char* id;
  const char* name;
  const char* gender;
  const char* phone;
  const char* specialty_id;
  const char* status;
  // Sent as defaultCommissionPercent; fractional values such as 32.5 pass through as doubles.
  double commission_percent;
  // Text in "HH:MM" form, used as the start of every working day in the schedule.
  const char* start;  // the working day, Saturday to Thursday
  const char* end;
  // Sent in this order, both as the services array and as serviceIds.
  std::vector<DemoService> services;
};

// Fixed ids, so seeding again finds the doctors it made before.
const DemoDoctor kDoctors[] = {
    {"d6e40000-0000-4000-8000-000000000101",
     "د. سامر الخطيب",
     "male",
     "0599001122",
     "general_dentistry",
     "active",
     30,
     "09:00",
     "17:00",
     {{"d6e40000-0000-4000-8000-000000000201", "فحص وتشخيص", 10000, std::nullopt},
      {"d6e40000-0000-4000-8000-000000000202", "حشوة تجميلية", 25000, std::nullopt},
      {"d6e40000-0000-4000-8000-000000000203", "تنظيف الأسنان", 15000, 25}}},
    {"d6e40000-0000-4000-8000-000000000102",
     "د. ريم حداد",
     "female",
     "0598112233",
     "orthodontics",
     "active",
     35,
     "10:00",
     "18:00",
     {{"d6e40000-0000-4000-8000-000000000204", "تقويم ثابت", 450000, 40},
      {"d6e40000-0000-4000-8000-000000000205", "متابعة تقويم", 20000, std::nullopt}}},
    {"d6e40000-0000-4000-8000-000000000103",
     "د. عمر الشريف",
     "male",
     "0597223344",
     "endodontics",
     "active",
     32.5,
     "08:30",
     "16:30",
     {{"d6e40000-0000-4000-8000-000000000206", "علاج عصب", 80000, std::nullopt},
      {"d6e40000-0000-4000-8000-000000000207", "إعادة علاج عصب", 110000, 37.5}}},
    {"d6e40000-0000-4000-8000-000000000104",
     "د. لينا منصور",
     "female",
     "0596334455",
     "pediatric_dentistry",
     "active",
     30,
     "09:00",
     "15:00",
     {{"d6e40000-0000-4000-8000-000000000208", "حشوة أسنان لبنية", 12000, std::nullopt},
      {"d6e40000-0000-4000-8000-000000000209", "تطبيق الفلورايد", 6000, std::nullopt}}},
    {"d6e40000-0000-4000-8000-000000000105",
     "د. خالد عودة",
     "male",
     "0595445566",
     "oral_surgery",
     "inactive",
     40,
     "12:00",
     "20:00",
     {{"d6e40000-0000-4000-8000-00000000020a", "خلع ضرس العقل", 60000, std::nullopt},
      {"d6e40000-0000-4000-8000-00000000020b", "زراعة سن", 900000, 45}}},
};

// Builds the request body. The schedule lists all seven days and disables Friday with null times.
// Each service carries its name, minor-unit price, the fixed currency and its optional commission.
// serviceIds is filled in the same loop as services, so the nth id belongs to the nth service.
Json body_of(const DemoDoctor& doctor) {
  Json schedule = Json::array();
  for (const char* day : {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"}) {
    // Every day other than Friday is a working day with the doctor's single start and end time,
    // for example 09:00 to 17:00 for the first doctor.
    const bool works = std::string(day) != "friday";
    schedule.push_back({{"weekday", day},
                        {"enabled", works},
                        {"startTime", works ? Json(doctor.start) : Json(nullptr)},
                        {"endTime", works ? Json(doctor.end) : Json(nullptr)}});
  }
  Json services = Json::array();
  Json ids = Json::array();
  for (const auto& service : doctor.services) {
    services.push_back({{"name", service.name},
                        {"priceMinor", service.price_minor},
                        {"currency", "ILS"},
                        {"commissionPercent",
                         service.commission_percent ? Json(*service.commission_percent) : Json(nullptr)}});
    ids.push_back(service.id);
  }
  return {{"id", doctor.id},
          {"name", doctor.name},
          {"gender", doctor.gender},
          {"phone", doctor.phone},
          {"specialtyId", doctor.specialty_id},
          {"status", doctor.status},
          {"defaultCommissionPercent", doctor.commission_percent},
          {"schedule", std::move(schedule)},
          {"services", std::move(services)},
          {"serviceIds", std::move(ids)}};
}

}  // namespace

// Looks each doctor up by id in the owner's scope before creating it. The count covers only new
// doctors, so a second run returns 0. No transaction is opened here; seed_demo calls this inside
// its own.
std::size_t add_demo_doctors(ServiceContext& service, const TenantScope& owner) {
  doctors::Repository stored(service.db());
  std::size_t added = 0;
  for (const auto& doctor : kDoctors) {
    if (stored.find(owner, doctor.id)) continue;
    doctors::create_doctor(service, owner, doctors::read_doctor_create(body_of(doctor)));
    ++added;
  }
  return added;
}

}  // namespace n6::service
