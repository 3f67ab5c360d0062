// SPDX-License-Identifier: Apache-2.0
// The difference of two amounts as written: exact on their shortest
// decimals, rounded once, where the subtraction of the reals is not.
#include "workbench/output/decimal_difference.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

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

// Whole numbers wide enough for two amounts' digits brought to one exponent.
__extension__ using Wide = __int128;

// VALUE's shortest decimal as a whole number and a power of ten, read from
// the text the standard library writes for it.
struct Written {
  Wide whole = 0;
  int exponent = 0;
};
Written written(double value) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  Written w;
  bool negative = false;
  int places = 0;
  bool after_point = false;
  const char* at = text;
  for (; at < end && *at != 'e'; ++at) {
    if (*at == '-') {
      negative = true;
    } else if (*at == '.') {
      after_point = true;
    } else {
      w.whole = w.whole * 10 + (*at - '0');
      places += after_point ? 1 : 0;
    }
  }
  int exponent = 0;
  std::from_chars(at + (at[1] == '+' ? 2 : 1), end, exponent);  // the text has no end mark
  w.exponent = exponent - places;
  if (negative) w.whole = -w.whole;
  return w;
}

// TO less FROM worked out on the written decimals in 128 bits and read back
// by strtod: the rule itself, by other means. Their exponents must lie
// within 20 of each other.
double reference_difference(double to, double from) {
  Written a = written(to), b = written(from);
  const int exponent = std::min(a.exponent, b.exponent);
  for (; a.exponent > exponent; --a.exponent) a.whole *= 10;
  for (; b.exponent > exponent; --b.exponent) b.whole *= 10;
  Wide d = a.whole - b.whole;
  const bool negative = d < 0;
  if (negative) d = -d;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(d % 10)));
    d /= 10;
  } while (d != 0);
  const std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  return std::strtod(text.c_str(), nullptr);
}

// Amounts of every number of places and size, and reals of all their
// digits, against the rule worked out another way: the short form of a few
// places and the digits written out must both give it.
TEST(DecimalDifference, AgreesWithTheWrittenDecimalsOnManyAmounts) {
  std::mt19937_64 random(20260101);
  std::uniform_int_distribution<int> places(0, 14);
  std::uniform_int_distribution<std::int64_t> whole(-99999999999999, 99999999999999);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  const double tens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  const auto amount = [&] {
    switch (random() % 4) {
      case 0: return real(random);  // seventeen digits, mostly
      case 1: return static_cast<double>(whole(random) % 100000) / 100;
      default: return static_cast<double>(whole(random) >> (random() % 40)) / tens[places(random)];
    }
  };
  int differed = 0;
  for (int i = 0; i < 200000; ++i) {
    const double to = amount(), from = amount();
    if (std::abs(written(to).exponent - written(from).exponent) > 20) continue;
    const double expected = to == from ? 0 : reference_difference(to, from);
    if (decimal_difference(to, from) != expected && ++differed <= 5) {
      ADD_FAILURE() << to << " - " << from << ": " << decimal_difference(to, from) << ", not " << expected;
    }
  }
  EXPECT_EQ(differed, 0);
}

}  // namespace
}  // namespace zendra::workbench
