// A doctor's share of a treatment, in whole minor units. Percents carry at most two decimals
// and are kept in hundredths (12.5 % is 1250), so the share is exact integer arithmetic:
// earned = (base × P + 5000) div 10000, halves rounded up.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/common.hpp"

namespace n6::service::doctors {

inline constexpr std::int64_t kMaxPercentHundredths = 10'000;

// A JSON number 0–100 with at most two decimals, in hundredths; nothing otherwise.
std::optional<std::int64_t> percent_hundredths(const Json& value);

// max(price − lab cost, 0), then, for the "net_after_material_cost" basis, minus the material
// cost (floored at 0 again); negative inputs count as 0.
std::int64_t commission_base_minor(std::int64_t price, std::int64_t material_cost, std::string_view basis,
                                   std::int64_t lab_cost = 0);

// 0 for a base below 0, else (base × P + 5000) div 10000.
std::int64_t doctor_earned_minor(std::int64_t base, std::int64_t percent_hundredths);

}  // namespace n6::service::doctors
