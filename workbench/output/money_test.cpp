// SPDX-License-Identifier: Apache-2.0
// Amounts rounded for display: halves away from zero on the exact decimal
// value, totals rounded once from the exact sum.
#include "workbench/output/money.h"

#include <gtest/gtest.h>

#include <limits>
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
