/*
 * Seeds the demo clinic's patients from a fixed table. Each entry is turned into the create
 * request the patients' write path takes and is created in the owner's name, unless a patient with
 * that id is already held. Running the seed again therefore adds only entries that are missing.
 */
#include "demo/demo_patients.hpp"

#include <optional>
#include <vector>

#include "patients/patient_writes.hpp"
#include "patients/patients_repository.hpp"

namespace n6::service {

namespace {

// One demo patient. The fields are stored as given (digits in ASCII, conditions normalised);
// an unknown age, gender or phone is null.
struct DemoPatient {
  const char* id;
  const char* name;
  // nullopt becomes a JSON null age.
  std::optional<int> age;
  // A null pointer here, as for phone, becomes a JSON null rather than text.
  const char* gender;
  const char* phone;
  // Stored in the order listed; an empty list becomes an empty JSON array, never null.
  std::vector<const char*> conditions;
  // Always text; an empty string stays an empty string, not null.
  const char* description;
};

// Fixed ids, so seeding again finds the patients it made before.
const DemoPatient kPatients[] = {
    {"d6e40000-0000-4000-8000-000000000001",
     "أحمد خليل",
     34,
     "male",
     "0599123456",
     {},
     "تنظيف دوري كل ستة أشهر"},
    {"d6e40000-0000-4000-8000-000000000002",
     "ليلى حداد",
     28,
     "female",
     "0598765432",
     {"Penicillin allergy"},
     "تفضّل المواعيد الصباحية"},
    {"d6e40000-0000-4000-8000-000000000003",
     "محمد العلي",
     52,
     "male",
     "0597112233",
     {"Diabetes", "ضغط الدم"},
     "متابعة علاج اللثة"},
    {"d6e40000-0000-4000-8000-000000000004",
     "سارة يوسف",
     9,
     "female",
     "0568223344",
     {},
     "فحص تسوس للأسنان اللبنية؛ تحضر مع والدتها"},
    {"d6e40000-0000-4000-8000-000000000005",
     "خالد منصور",
     std::nullopt,
     "male",
     "0592456789",
     {},
     "حشوة مؤقتة في ضرس سفلي"},
    {"d6e40000-0000-4000-8000-000000000006",
     "نور الهدى عيسى",
     41,
     "female",
     nullptr,
     {"Asthma"},
     "استشارة تبييض"},
    {"d6e40000-0000-4000-8000-000000000007",
     "يوسف عبد الله",
     67,
     "male",
     "0599887766",
     {"ضغط الدم", "Blood thinners"},
     "طقم جزئي علوي"},
    {"d6e40000-0000-4000-8000-000000000008",
     "رنا شاهين",
     23,
     "female",
     "0567001122",
     {},
     "تقويم أسنان؛ زيارة كل شهر"},
    {"d6e40000-0000-4000-8000-000000000009", "عمر النجار", 15, "male", "0595334455", {}, "تقويم علوي وسفلي"},
    {"d6e40000-0000-4000-8000-00000000000a", "هدى سلامة", std::nullopt, nullptr, "0598001234", {}, ""},
    {"d6e40000-0000-4000-8000-00000000000b",
     "فاطمة قاسم",
     58,
     "female",
     "0592778899",
     {"Diabetes"},
     "زراعة سن؛ مراجعة بعد أسبوعين"},
    {"d6e40000-0000-4000-8000-00000000000c",
     "Maria Haddad",
     36,
     "female",
     "0591555666",
     {},
     "Root canal follow-up"},
    {"d6e40000-0000-4000-8000-00000000000d",
     "Daniel Ortiz",
     45,
     nullptr,
     nullptr,
     {"Latex allergy"},
     "Visiting; crown on 36"},
    {"d6e40000-0000-4000-8000-00000000000e",
     "Emma Schneider",
     31,
     "female",
     "0597445566",
     {},
     "Whitening consultation"},
};

// The stored fields a patients create would make of these values.
patients::CreateRequest create_request(const DemoPatient& patient) {
  // The id is set explicitly so the created patient keeps the fixed id that later runs look up.
  // For example, the entry with no gender and no phone yields "gender": null and "phone": null
  // beside its name, age, conditions and description.
  patients::CreateRequest request;
  request.id = patient.id;
  Json conditions = Json::array();
  for (const char* name : patient.conditions) conditions.push_back(name);
  request.fields = {{"name", patient.name},
                    {"age", patient.age ? Json(*patient.age) : Json(nullptr)},
                    {"gender", patient.gender ? Json(patient.gender) : Json(nullptr)},
                    {"phone", patient.phone ? Json(patient.phone) : Json(nullptr)},
                    {"conditions", std::move(conditions)},
                    {"description", patient.description}};
  return request;
}

}  // namespace

// Skips each id already found in the owner's scope, creates the rest one by one and returns how
// many it created; run twice, the second call returns 0. Like the doctors, it opens no transaction
// of its own.
std::size_t add_demo_patients(ServiceContext& service, const TenantScope& owner) {
  patients::Repository stored(service.db());
  std::size_t added = 0;
  for (const auto& patient : kPatients) {
    if (stored.find(owner, patient.id)) continue;
    patients::create_patient(service, owner, create_request(patient));
    ++added;
  }
  return added;
}

}  // namespace n6::service
