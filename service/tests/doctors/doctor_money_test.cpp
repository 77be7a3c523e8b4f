// Clinic money and the doctor's share, case by case: half-even division and conversion, sums
// over currencies, exchange-rate texts, the clinic's money settings, percents with two decimals
// and the earned amount in integer arithmetic.
#include <gtest/gtest.h>

#include "common/money.hpp"
#include "doctors/doctor_share.hpp"

namespace n6::test {
namespace {

namespace money = service::money;
using service::Json;

TEST(Money, DividesHalfToEven) {
  struct Case {
    std::int64_t n, d, q;
  };
  for (const auto& c :
       std::vector<Case>{{1, 2, 0}, {3, 2, 2}, {-5, 2, -2}, {7, 2, 4}, {5, 4, 1}, {-7, 4, -2}})
    EXPECT_EQ(money::divide_round_half_even(c.n, c.d), c.q) << c.n << "/" << c.d;
  EXPECT_THROW(money::divide_round_half_even(1, 0), money::MoneyError);
}

TEST(Money, ConvertsAtTheClinicRates) {
  const money::Rates rates;                                    // USD 3.5, JOD 5
  EXPECT_EQ(money::convert(1000, "USD", "JOD", rates), 7000);  // 10.00 USD → 7.000 JOD
  EXPECT_EQ(money::convert(100, "USD", "ILS", rates), 350);
  EXPECT_EQ(money::convert(1, "JOD", "ILS", rates), 0);  // 0.5 agora rounds to the even 0
  EXPECT_EQ(money::convert(3, "JOD", "ILS", rates), 2);  // 1.5 → 2
  EXPECT_EQ(money::convert(0, "USD", "JOD", rates), 0);
  money::Rates broken;
  broken.scaled.erase("USD");
  EXPECT_THROW(money::convert(1, "USD", "ILS", broken), money::MoneyError);
}

TEST(Money, SumsEachCurrencyOnceThenConverts) {
  const money::Rates rates;
  auto zero = money::sum_converted({{1000, "USD"}, {-1000, "USD"}, {500, "ILS"}}, "ILS", rates);
  EXPECT_EQ(zero.minor, 500);
  EXPECT_FALSE(zero.converted);  // a currency that sums to zero is not converted
  // Three single JOD fils are 1.5 agorot together: converted once they round to 2, one by one to 0.
  auto small = money::sum_converted({{1, "JOD"}, {1, "JOD"}, {1, "JOD"}}, "ILS", rates);
  EXPECT_EQ(small.minor, 2);
  EXPECT_TRUE(small.converted);
  EXPECT_EQ(money::sum_converted({{250, ""}}, "ILS", rates).minor, 250);  // legacy: no currency is ILS
  EXPECT_THROW(money::sum_converted({{1, "EUR"}}, "ILS", rates), money::MoneyError);
}

TEST(Money, ReadsRatesAndTheClinicSettings) {
  for (const char* bad : {"0", "01", "1e3", "-2", "1.1234567", "", ".5", "5.", "1234567890"})
    EXPECT_FALSE(money::parse_rate_scaled(bad)) << bad;
  EXPECT_EQ(money::parse_rate_scaled("0.000001"), 1);
  EXPECT_EQ(money::parse_rate_scaled("999999999.999999"), 999'999'999'999'999);
  EXPECT_EQ(money::parse_rate_scaled("3.5"), 3'500'000);

  auto context = money::money_context(
      {{"currency.default", "USD"}, {"currency.exchangeRates", {{"USD", "3.7"}, {"JOD", "5.2"}}}});
  EXPECT_EQ(context.display_currency, "USD");
  EXPECT_EQ(context.rates.scaled.at("USD"), 3'700'000);
  // A bad currency or a bad table falls back to the defaults, each on its own.
  auto fallback = money::money_context(
      {{"currency.default", "EUR"}, {"currency.exchangeRates", {{"USD", "0"}, {"JOD", "5"}}}});
  EXPECT_EQ(fallback.display_currency, "ILS");
  EXPECT_EQ(fallback.rates.scaled.at("USD"), 3'500'000);
}

TEST(DoctorShare, PercentsHaveAtMostTwoDecimals) {
  struct Case {
    Json value;
    std::optional<std::int64_t> hundredths;
  };
  for (const auto& c : std::vector<Case>{{30, 3000},
                                         {0, 0},
                                         {100, 10000},
                                         {12.5, 1250},
                                         {33.33, 3333},
                                         {0.07, 7},
                                         {12.345, std::nullopt},
                                         {100.01, std::nullopt},
                                         {-1, std::nullopt},
                                         {"30", std::nullopt},
                                         {nullptr, std::nullopt}})
    EXPECT_EQ(service::doctors::percent_hundredths(c.value), c.hundredths) << c.value.dump();
}

TEST(DoctorShare, EarnedRoundsHalvesUpInWholeUnits) {
  using service::doctors::doctor_earned_minor;
  struct Case {
    std::int64_t base, percent, earned;
  };
  for (const auto& c : std::vector<Case>{{100, 1000, 10},
                                         {200, 1000, 20},
                                         {3, 5000, 2},      // 1.5 rounds up
                                         {999, 1250, 125},  // 124.875
                                         {100, 3333, 33},   // 33.33
                                         {50, 1, 0},        // 0.005
                                         {5000, 1, 1},      // 0.5 rounds up
                                         {-10, 5000, 0},
                                         {999'999'999, 10000, 999'999'999}})
    EXPECT_EQ(doctor_earned_minor(c.base, c.percent), c.earned) << c.base << " × " << c.percent;
}

TEST(DoctorShare, BaseDeductsLaboratoryAndOnNetMaterials) {
  using service::doctors::commission_base_minor;
  EXPECT_EQ(commission_base_minor(10000, 2000, "gross", 1500), 8500);
  EXPECT_EQ(commission_base_minor(10000, 2000, "net_after_material_cost", 1500), 6500);
  EXPECT_EQ(commission_base_minor(1000, 5000, "net_after_material_cost"), 0);
  EXPECT_EQ(commission_base_minor(-5, 0, "gross", -7), 0);
}

}  // namespace
}  // namespace n6::test
