// SPDX-License-Identifier: Apache-2.0
// Amounts rounded for display: halves away from zero on the exact decimal
// value, totals rounded once from the exact sum.
#include "workbench/output/money.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zendra::workbench {
namespace {

TEST(MoneyText, RoundsTheExactDecimalValueHalfAwayFromZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.145, 2, "0.14"},  // the double lies below the half
      {2.675, 2, "2.67"},  // likewise
      {1.005, 2, "1.00"},  // likewise
      {0.125, 2, "0.13"},  // an exact half: away from zero
      {-0.125, 2, "-0.13"},
      {0.375, 2, "0.38"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.15749999999999997, 2, "0.16"},  // a premium of the demo
      {12.837999999999997, 2, "12.84"},
      {1e15, 2, "1000000000000000.00"},
      {1e22, 0, "10000000000000000000000"},
      {9.995, 2, "9.99"},    // 9.9949999...
      {9.9951, 2, "10.00"},  // the carry runs through every digit
      {-999.999, 2, "-1000.00"},
      {-0.001, 2, "0.00"},  // rounds to zero: no sign
      {-0.0, 2, "0.00"},
      {0, 0, "0"},
      {5e-324, 2, "0.00"},
      {0.1, 20, "0.10000000000000000555"},
      {180, 2, "180.00"},
      {kInf, 2, "inf"},
      {-kInf, 2, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(money_text(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
}

// VALUE rounded to DECIMALS places from the digits printf gives of its
// exact value (every digit a double has: at most 1074 after the point).
std::string rounded_from_printf(double value, int decimals) {
  std::vector<char> text(1500);
  std::snprintf(text.data(), text.size(), "%.1080f", std::fabs(value));
  std::string digits(text.data());
  const std::size_t point = digits.find('.');
  const bool up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
  std::string kept = "0";  // room for a carry
  kept.append(digits, 0, point).append(digits, point + 1, static_cast<std::size_t>(decimals));
  digits = kept;
  for (std::size_t i = digits.size(); up && i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      break;
    }
    digits[i] = '0';
  }
  const std::size_t cut = digits.size() - static_cast<std::size_t>(decimals);
  std::string whole = digits.substr(0, cut);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  const std::string fraction = digits.substr(cut);
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string out = std::signbit(value) && !zero ? "-" : "";
  out.append(whole);
  if (decimals > 0) out.append(".").append(fraction);
  return out;
}

// Amounts of every size, at every number of decimals: each as the exact
// digits round it, whichever way it is worked out.
TEST(MoneyText, AgreesWithTheExactDigitsAtEverySizeAndPlace) {
  std::mt19937_64 random(27);
  std::vector<double> values = {
      0.005,   0.015,    0.025,    1.5e-8,   4503599627370495.5, 9007199254740991.0, 9007199254740992.0,
      0x1p-60, 0x1p-120, 0x1p-127, 0x1p-128, 123456.785};
  for (int i = 0; i < 400; ++i) {
    // Cents and fractions of them, and doubles of any bits in a wide range.
    values.push_back(static_cast<double>(random() % 100000000) / 100.0 + static_cast<double>(random() % 8) / 800.0);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 120)));
    // Amounts of a few places, some ending in zeros, up to the largest short one.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 100000000000000) >> (random() % 40)) /
                     std::pow(10.0, static_cast<double>(random() % 10)));
  }
  values.insert(values.end(), {99999999999999.0, 1e13, 0.000000001, 1200});
  for (const double value : values) {
    for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
      for (const double signed_value : {value, -value}) {
        ASSERT_EQ(money_text(signed_value, decimals), rounded_from_printf(signed_value, decimals))
            << std::hexfloat << signed_value << " to " << decimals;
      }
    }
  }
}

TEST(MoneyText, RoundsASumOnceFromItsExactValue) {
  struct Case {
    const char* name;
    std::vector<double> values;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, "0.00"},
      // Added in doubles they come to 16.349999999999998.
      {"demo SEGV", {1.8, 1.8, 1.8, 1.8, 1.8, 1.8, 1.2, 0.75, 0.45, 1.35, 1.8}, "16.35"},
      // The exact sums lie 2^-60 either side of the half 0.125, the double
      // nearest both: rounding that double again would give 0.13 twice.
      {"just above a half", {0.125, 0x1p-60}, "0.13"},
      {"just below a half", {0.125, -0x1p-60}, "0.12"},
      {"cancellation", {1e16, 0.015, -1e16}, "0.01"},
      {"negative", {-0.1, -0.2}, "-0.30"},
      {"infinite", {std::numeric_limits<double>::infinity(), 1}, "inf"},
  };
  for (const Case& c : cases) {
    ExactSum sum;
    for (const double v : c.values) sum.add(v);
    EXPECT_EQ(money_text(sum, 2), c.text) << c.name;
  }
}

}  // namespace
}  // namespace zendra::workbench
