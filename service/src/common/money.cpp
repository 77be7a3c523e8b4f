/*
 * Does currency arithmetic in integers only. Amounts are minor units, rates are ILS per major unit
 * in millionths, and convert divides a 128-bit product once, so nothing rounds early.
 * money_context reads the display currency and the rates from configuration, and each falls back
 * to its default separately. sum_converted groups amounts by normalised currency and converts each
 * group once.
 */
#include "common/money.hpp"

#include <cctype>

namespace n6::service::money {

namespace {

// Any code other than JOD, known or not, gets 100.
std::int64_t minor_factor(std::string_view code) {
  return fraction_digits(code) == 3 ? 1000 : 100;
}

std::int64_t scaled_rate(const std::string& code, const Rates& rates) {
  // ILS is the base and is always 1,000,000, whatever the map holds.
  if (code == "ILS") return 1'000'000;
  auto it = rates.scaled.find(code);
  // Missing or non-positive rates throw, which also keeps convert's denominator positive.
  if (it == rates.scaled.end() || it->second <= 0) throw MoneyError("Invalid exchange rate for " + code);
  return it->second;
}

}  // namespace

bool is_currency(std::string_view code) {
  return code == "ILS" || code == "JOD" || code == "USD";
}

int fraction_digits(std::string_view code) {
  return code == "JOD" ? 3 : 2;
}

std::string normalize_currency(const std::optional<std::string>& code) {
  if (!code || code->empty()) return kLegacyCurrency;
  if (!is_currency(*code)) throw MoneyError("Unsupported money currency: " + *code);
  return *code;
}

std::optional<std::int64_t> parse_rate_scaled(std::string_view text) {
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  const auto digits = [](std::string_view part) {
    for (char c : part)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  if (whole.empty() || whole.size() > 9 || !digits(whole) || (whole.size() > 1 && whole[0] == '0'))
    return std::nullopt;
  if (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 6 || !digits(fraction)))
    return std::nullopt;
  // The largest value is 999,999,999 × 1,000,000 plus 999,999, well inside 64 bits.
  std::int64_t value = std::stoll(std::string(whole)) * 1'000'000;
  std::string padded(fraction);
  // Right-pads the fraction to millionths, so "3.5" adds 500000 to 3,000,000.
  padded.resize(6, '0');
  value += std::stoll(padded);
  // Rejects zero values such as "0" or "0.000000".
  if (value <= 0) return std::nullopt;
  return value;
}

MoneyContext money_context(const Json& values) {
  MoneyContext context;
  if (auto it = values.find("currency.default");
      it != values.end() && it->is_string() && is_currency(it->get<std::string>()))
    context.display_currency = it->get<std::string>();
  auto it = values.find("currency.exchangeRates");
  // Exactly two entries are required, so an extra key discards the whole object.
  if (it == values.end() || !it->is_object() || it->size() != 2) return context;
  Rates rates;
  for (const char* code : {"USD", "JOD"}) {
    auto rate = it->find(code);
    // Any bad entry returns with the default rates intact, since rates is assigned only after both
    // parse.
    if (rate == it->end() || !rate->is_string()) return context;
    auto scaled = parse_rate_scaled(rate->get<std::string>());
    if (!scaled) return context;
    rates.scaled[code] = *scaled;
  }
  context.rates = rates;
  return context;
}

std::int64_t divide_round_half_even(Wide numerator, Wide denominator) {
  if (denominator <= 0) throw MoneyError("Denominator must be positive");
  const bool negative = numerator < 0;
  // Rounds the magnitude and then restores the sign, so halves go to even in both directions: -5/2
  // gives -2.
  const Wide n = negative ? -numerator : numerator;
  Wide q = n / denominator;
  const Wide r2 = (n % denominator) * 2;
  // 5/2 gives q 2 with a doubled remainder of 2, and q is even, so it stays 2; 7/2 gives q 3,
  // which is odd, so it becomes 4.
  if (r2 > denominator || (r2 == denominator && q % 2 == 1)) ++q;
  return static_cast<std::int64_t>(negative ? -q : q);
}

std::int64_t convert(std::int64_t amount_minor, const std::string& from, const std::string& to,
                     const Rates& rates) {
  if (from == to || amount_minor == 0) return amount_minor;
  // Example: 100 USD cents to JOD is 100 × 3,500,000 × 1000 / (100 × 5,000,000) = 700 fils.
  const Wide numerator = static_cast<Wide>(amount_minor) * scaled_rate(from, rates) * minor_factor(to);
  const Wide denominator = static_cast<Wide>(minor_factor(from)) * scaled_rate(to, rates);
  return divide_round_half_even(numerator, denominator);
}

Total sum_converted(const std::vector<Amount>& amounts, const std::string& target, const Rates& rates) {
  std::map<std::string, std::int64_t> groups;
  // An unknown currency throws MoneyError before any group is converted.
  for (const auto& amount : amounts) groups[normalize_currency(amount.currency)] += amount.minor;
  Total total{0, target, false};
  for (const auto& [currency, sum] : groups) {
    // Groups that net to zero need no rate and do not mark the total as converted.
    if (sum == 0) continue;
    if (currency != target) total.converted = true;
    total.minor += convert(sum, currency, target, rates);
  }
  return total;
}

}  // namespace n6::service::money
