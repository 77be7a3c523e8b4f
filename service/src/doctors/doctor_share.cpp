/*
 * Checks JSON percents and works out a doctor's commission base and earned share, all in whole
 * minor units. percent_hundredths turns a percent into hundredths, commission_base_minor takes lab
 * cost and, for one basis, material cost off the price, and doctor_earned_minor applies the
 * hundredths to that base.
 */
#include "doctors/doctor_share.hpp"

#include <algorithm>
#include <cmath>

#include "common/money.hpp"

namespace n6::service::doctors {

std::optional<std::int64_t> percent_hundredths(const Json& value) {
  if (value.is_number_integer()) {
    // An unsigned value cannot be negative, so only its upper bound is checked; a signed one is
    // checked against both 0 and 100.
    if (value.is_number_unsigned() ? value.get<std::uint64_t>() > 100
                                   : value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 100)
      return std::nullopt;
    return value.get<std::int64_t>() * 100;
  }
  if (!value.is_number_float()) return std::nullopt;
  const double percent = value.get<double>();
  if (!std::isfinite(percent) || percent < 0 || percent > 100) return std::nullopt;
  // Example: 12.5 gives 1250.0 and is kept as 1250; 12.345 gives 1234.5, which is 0.5 off its
  // rounding and is refused.
  const double scaled = percent * 100;
  const double whole = std::round(scaled);
  // A typed two-decimal value (12.34) is not exact in binary; three decimals (12.345) are refused.
  if (std::fabs(scaled - whole) > 1e-6) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

std::int64_t commission_base_minor(std::int64_t price, std::int64_t material_cost, std::string_view basis,
                                   std::int64_t lab_cost) {
  const auto floor0 = [](std::int64_t v) { return std::max<std::int64_t>(v, 0); };
  // Example: price 1000, lab 300, material 200 gives 700, or 500 for the net_after_material_cost
  // basis; lab 1200 gives 0.
  std::int64_t base = floor0(floor0(price) - floor0(lab_cost));
  if (basis == "net_after_material_cost") base = floor0(base - floor0(material_cost));
  return base;
}

std::int64_t doctor_earned_minor(std::int64_t base, std::int64_t percent) {
  if (base < 0) return 0;
  // Example: base 1999 at 1250 gives (2498750 + 5000) div 10000 = 250, where 249.875 is exact.
  return static_cast<std::int64_t>((static_cast<money::Wide>(base) * percent + 5000) / 10000);
}

}  // namespace n6::service::doctors
