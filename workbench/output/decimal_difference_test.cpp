// SPDX-License-Identifier: Apache-2.0
// The difference of two amounts as written: exact on their shortest
// decimals, rounded once, where the subtraction of the reals is not.
#include "workbench/output/decimal_difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zendra::workbench {
namespace {

TEST(DecimalDifference, IsTheDifferenceOfTheDecimalsAsWritten) {
  struct Case {
    double to, from, difference;
  };
  const double kInf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // Premiums whose reals' difference carries the noise of both.
      {1.68, 1.8, -0.12},
      {1.12, 1.2, -0.08},
      {15.26, 16.35, -1.09},
      {0.7, 0.75, -0.05},
      {0.3, 0.1, 0.2},
      // Whole amounts and absent ones (0) come out as the reals do.
      {184, 197, -13},
      {261, 280, -19},
      {1e300, 1e299, 9e299},
      {287, 0, 287},
      {0, 1.8, -1.8},
      {2.5, 2.5, 0},
      // Both signs, and magnitudes far apart: the exact sum of 1e22 and 1.5
      // has more digits than a real keeps, and rounds once.
      {-1.5, 2.25, -3.75},
      {1e22, -1.5, 1e22},
      {0.1, 1e-20, 0.09999999999999999999},
      {5e-324, 0, 5e-324},
      // Digits enough that the exact difference is too long for a real's
      // whole numbers, and one just within them.
      {1.2345678901234567, 0.00001, 1.2345578901234567},
      {0.123456789012345, 0.00001, 0.123446789012345},
      {-8.5e21, 3e-1, -8.5e21},
      // The largest reals: the exact difference lies past them.
      {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), kInf},
      {kInf, 1, kInf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decimal_difference(c.to, c.from), c.difference) << c.to << " - " << c.from;
  }
  EXPECT_NE(1.68 - 1.8, -0.12);  // the fault this mends
  EXPECT_TRUE(std::isnan(decimal_difference(std::nan(""), 1)));
  EXPECT_TRUE(std::isnan(decimal_difference(kInf, kInf)));
}

}  // namespace
}  // namespace zendra::workbench
