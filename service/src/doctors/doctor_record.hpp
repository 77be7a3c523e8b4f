// The stored rows of the doctors area and the answers built from them: a doctor (summary,
// detail, its replica row), a service, a payment and a specialty catalog entry.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::doctors {

inline constexpr const char* kDoctorEntityType = "doctor";
inline constexpr const char* kServiceEntityType = "doctor_service";
inline constexpr const char* kPaymentEntityType = "doctor_payment";
inline constexpr const char* kSpecialtyEntityType = "catalog_specialty";

// The row's entity id is the doctor's party id.
using DoctorRecord = sync::EntityRow;

struct SpecialtyName {
  std::string en;
  std::string ar;
};
// Catalog key → names (built-in and the clinic's own).
using SpecialtyNames = std::map<std::string, SpecialtyName>;

// partyId, name, phone, email, specialtyId, specialtyNameEn, specialtyNameAr, gender, status,
// defaultCommissionPercent. A custom specialty has no id and its name in both languages.
Json doctor_summary(const DoctorRecord& doctor, const SpecialtyNames& names);
// The summary plus the other stored fields, `services`, `financialSummary`, `workHistory`,
// createdAt and updatedAt.
Json doctor_detail(const DoctorRecord& doctor, const SpecialtyNames& names,
                   const std::vector<sync::EntityRow>& services, Json financial_summary, Json work_history);
// The replica's doctor row: the stored fields, the resolved specialty (`specialtyKey` too) and
// every service.
Json doctor_replica_document(const DoctorRecord& doctor, const SpecialtyNames& names,
                             const std::vector<sync::EntityRow>& services);

Json service_answer(const sync::EntityRow& service);
Json payment_answer(const sync::EntityRow& payment);
// {id (the key), nameEn, nameAr, custom}.
Json specialty_answer(const std::string& key, const SpecialtyName& name, bool custom);

// Text of a stored field, or nothing.
std::optional<std::string> text_field(const Json& document, const char* field);

}  // namespace n6::service::doctors
