// SPDX-License-Identifier: Apache-2.0
// The change in percent as every format that rounds it writes it.
#include "workbench/output/compare_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace zendra::workbench {
namespace {

std::string printed(double p) {
  char text[400];
  std::snprintf(text, sizeof text, "%+.2f%%", p);
  return text;
}

// Halves of a hundredth that a real holds exactly and those it only comes
// near, both signs and zeros, the edge of the short form, no number: each
// as printf's "%+.2f" rounds it, and a sweep of every size besides.
TEST(PercentText, RoundsAsPrintfDoes) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double cases[] = {0,
                          -0.0,
                          0.125,
                          0.375,
                          -0.125,
                          0.135,
                          2.675,
                          1.005,
                          -6.598984771573605,
                          -0.001,
                          -0.005,
                          0.005,
                          0.015,
                          99.995,
                          1e-300,
                          -1e-300,
                          9999999999999.995,
                          1e13,
                          1e14,
                          1e15,
                          -1e16,
                          1e30,
                          kInf,
                          -kInf,
                          std::nan("")};
  for (const double p : cases) EXPECT_EQ(percent_text(p), printed(p)) << p;
  EXPECT_EQ(percent_text(std::nullopt), "-");

  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-8, 17);
  std::uniform_int_distribution<int> hundredths(-99999999, 99999999);
  int differed = 0;
  for (int i = 0; i < 200000; ++i) {
    // A real of any size, and one a half-hundredth from a whole number of
    // hundredths, as a division of two amounts often gives.
    const double any = std::pow(10, exponent(random)) * (random() % 2 ? 1 : -1);
    const double near_half = (hundredths(random) + 0.5) / 100;
    for (const double p : {any, near_half, std::nextafter(near_half, 0), std::nextafter(near_half, kInf)}) {
      if (percent_text(p) != printed(p) && ++differed <= 5) {
        ADD_FAILURE() << printed(p) << " written as " << percent_text(p);
      }
    }
  }
  EXPECT_EQ(differed, 0);
}

}  // namespace
}  // namespace zendra::workbench
