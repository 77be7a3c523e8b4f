// A doctor's money: the financial summary (treatment value, earned, paid, remaining payable in
// the clinic's display currency) and the work history (one entry per share of a treatment).
// Shares of patients the caller's patient scope hides are left out of both, unless the caller
// asks for the clinic's own view (the remaining payable a payment is checked against).
#pragma once

#include <string>

#include "common/money.hpp"
#include "db/database.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::doctors {

// The clinic's display currency and rates (its published configuration over its template).
money::MoneyContext clinic_money(db::Database& db, const TenantScope& scope);

struct DoctorFinance {
  Json summary;       // currency, totals, includesConvertedAmounts
  Json work_history;  // newest first
  std::int64_t remaining_minor = 0;
  money::MoneyContext money;
};

// `whole_clinic`: every share counts, whatever the caller's patient scope.
DoctorFinance doctor_finance(db::Database& db, const TenantScope& scope, const std::string& party_id,
                             bool whole_clinic = false);

}  // namespace n6::service::doctors
