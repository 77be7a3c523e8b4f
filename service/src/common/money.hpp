// Clinic money: amounts are whole minor units beside a currency code ("ILS" 2 digits, "JOD" 3,
// "USD" 2). Totals over several currencies are summed per currency, then each sum converted once
// into the target currency at the clinic's rates (ILS per major unit, in millionths), rounded
// half to even. No floating point anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.hpp"

namespace n6::service::money {

inline constexpr std::int64_t kMaxAmountMinor = 999'999'999;

// Products of an amount, a rate and a minor-unit factor need more than 64 bits.
__extension__ typedef __int128 Wide;
inline constexpr const char* kLegacyCurrency = "ILS";

// A currency this service does not know, or a rate that cannot convert.
struct MoneyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool is_currency(std::string_view code);
// 2 for ILS and USD, 3 for JOD.
int fraction_digits(std::string_view code);
// A stored currency: empty or missing counts as ILS; anything unknown throws.
std::string normalize_currency(const std::optional<std::string>& code);

// "3.5" → 3,500,000: a plain decimal with at most 9 integer digits (no leading zero) and 6
// fraction digits, above zero; anything else is nothing.
std::optional<std::int64_t> parse_rate_scaled(std::string_view text);

// Each currency's rate in ILS millionths (ILS itself is 1,000,000).
struct Rates {
  std::map<std::string, std::int64_t> scaled = {{"USD", 3'500'000}, {"JOD", 5'000'000}};
};

// The display currency and rates of a clinic, from its resolved configuration values
// (`currency.default`, `currency.exchangeRates`); either falls back to the defaults when invalid.
struct MoneyContext {
  std::string display_currency = "ILS";
  Rates rates;
};
MoneyContext money_context(const Json& configuration_values);

// Quotient rounded half to even; the denominator must be positive.
std::int64_t divide_round_half_even(Wide numerator, Wide denominator);

std::int64_t convert(std::int64_t amount_minor, const std::string& from, const std::string& to,
                     const Rates& rates);

struct Amount {
  std::int64_t minor = 0;
  std::string currency;  // as stored (normalised when summed)
};

struct Total {
  std::int64_t minor = 0;
  std::string currency;
  bool converted = false;  // a currency other than the target counted
};

// Per-currency sums, each non-zero one converted once into `target`.
Total sum_converted(const std::vector<Amount>& amounts, const std::string& target, const Rates& rates);

}  // namespace n6::service::money
