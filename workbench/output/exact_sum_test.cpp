// SPDX-License-Identifier: Apache-2.0
// Exact sums: rounded once, the same in every order.
#include "workbench/output/exact_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace zendra::workbench {
namespace {

double exact_sum(const std::vector<double>& values) {
  ExactSum sum;
  for (const double v : values) sum.add(v);
  return sum.value();
}

TEST(ExactSum, RoundsTheExactSumOnce) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> values;
    double sum;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"one value", {0.1}, 0.1},
      // The SEGV deductions of the demo's first period: added one by one in
      // doubles they come to 16.349999999999998.
      {"demo SEGV", {1.8, 1.8, 1.8, 1.8, 1.8, 1.8, 1.2, 0.75, 0.45, 1.35, 1.8}, 16.35},
      {"tenths", std::vector<double>(10, 0.1), 1},
      {"cancellation", {1e16, 1, -1e16}, 1},
      {"cancellation to zero", {0.1, 0.2, -0.3, -0.1, -0.2, 0.3}, 0},
      {"huge and tiny", {1e308, 1e-308, -1e308}, 1e-308},
      {"many small values", std::vector<double>(100000, 0.01), 1000},
      // Half-way between two doubles: the value below the halfway point
      // decides, where adding in doubles would round to even.
      {"half-way leaning up", {1, 0x1p-53, 0x1p-106}, 1 + 0x1p-52},
      {"half-way exact ties to even", {1, 0x1p-53}, 1},
      {"negative", {-1.8, -0.75, -0.45}, -3},
      {"an infinity", {1, kInf, 2}, kInf},
      {"past the largest double", {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}, kInf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exact_sum(c.values), c.sum) << c.name;
    std::vector<double> reversed(c.values.rbegin(), c.values.rend());
    EXPECT_EQ(exact_sum(reversed), c.sum) << c.name << ", reversed";
  }
  EXPECT_NE(std::accumulate(cases[2].values.begin(), cases[2].values.end(), 0.0), 16.35)
      << "the demo case no longer shows the fault of adding in doubles";
  EXPECT_TRUE(std::isnan(exact_sum({kInf, -kInf})));
}

TEST(ExactSum, SubtractsAnotherSumExactly) {
  // 1e16 + 1 is no double: each sum rounded on its own, the difference is lost.
  ExactSum from, to;
  from.add(1e16);
  to.add(1e16);
  to.add(1);
  EXPECT_EQ(to.value() - from.value(), 0);
  to.subtract(from);
  EXPECT_EQ(to.value(), 1);
  // The demo's SEGV totals of its two periods: the change, rounded once.
  ExactSum january, february, change;
  for (const double v : {1.8, 1.8, 1.8, 1.8, 1.8, 1.8, 1.2, 0.75, 0.45, 1.35, 1.8}) {
    january.add(v);
    change.add(-v);
  }
  for (const double v : {1.68, 1.68, 1.68, 1.68, 1.68, 1.68, 1.12, 0.7, 0.42, 1.26, 1.68}) {
    february.add(v);
    change.add(v);
  }
  february.subtract(january);
  EXPECT_EQ(february.value(), change.value());
}

TEST(ExactSum, IsTheSameInEveryOrder) {
  std::vector<double> values;
  for (int i = 1; i <= 200; ++i) values.push_back((i % 7 ? 1 : -1) * std::ldexp(1.0 + i / 1000.0, (i * 37) % 120 - 60));
  const double sorted = exact_sum(values);
  std::sort(values.begin(), values.end(), [](double a, double b) { return std::fabs(a) > std::fabs(b); });
  EXPECT_EQ(exact_sum(values), sorted);
  std::reverse(values.begin(), values.end());
  EXPECT_EQ(exact_sum(values), sorted);
}

}  // namespace
}  // namespace zendra::workbench
