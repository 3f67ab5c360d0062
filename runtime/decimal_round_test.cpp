// SPDX-License-Identifier: Apache-2.0
// Decimal rounding: a table of the cases that matter, and a property test that
// holds the fast rounding to the plain rule on values built to sit on, and a
// hair either side of, every boundary the fast form relies on.
//
// The reference is independent of the code under test: the "%.14e" text from
// snprintf, read back and rounded half away from zero. Reading back is exact
// enough: a 15-digit decimal that is not itself a half lies more than half a
// binary unit away from every half, so the real read back keeps its side.
#include "runtime/decimal_round.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace zendra::rt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// REAL rounded by the rule, the slow way, with the C library's own digits.
double reference_round(double real) {
  if (!(std::fabs(real) < 1e15)) return std::isfinite(real) ? std::round(real) : real;
  char text[64];
  std::snprintf(text, sizeof text, "%.14e", real);
  return std::copysign(std::round(std::strtod(text, nullptr)), real);
}

// True when A and B are the same real, the sign of zero included (any NaN
// matches any NaN).
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

TEST(DecimalRound, Cases) {
  struct Case {
    const char* name;
    double real;
    double rounded;
  };
  const Case cases[] = {
      {"0.5", 0.5, 1.0},
      {"1.5", 1.5, 2.0},
      {"2.5", 2.5, 3.0},
      {"-0.5", -0.5, -1.0},
      {"-2.5", -2.5, -3.0},
      {"1000.5", 1000.5, 1001.0},
      {"-1000.5", -1000.5, -1001.0},
      {"0.145 * 100 (binary 14.4999999999999982)", 0.145 * 100, 15.0},
      {"-0.145 * 100", -0.145 * 100, -15.0},
      {"1.005 * 1000 (binary 1004.9999999999999)", 1.005 * 1000, 1005.0},
      {"0.285 * 100 (binary 28.499999999999996)", 0.285 * 100, 29.0},
      {"2.675 * 100", 2.675 * 100, 268.0},
      {"98.56", 98.56, 99.0},
      {"98.49", 98.49, 98.0},
      {"0.49999999999999994 (15 digits: 5.00000000000000e-01)", 0.49999999999999994, 1.0},
      {"-0.49999999999999994", -0.49999999999999994, -1.0},
      {"0.4999999999999 (13 nines stay below a half)", 0.4999999999999, 0.0},
      {"99999.49999999996 (15 digits: 99999.5)", 99999.49999999996, 100000.0},
      {"12345678901234.5", 12345678901234.5, 12345678901235.0},
      {"0", 0.0, 0.0},
      {"-0", -0.0, -0.0},
      {"-0.4 keeps its sign", -0.4, -0.0},
      {"1e-300", 1e-300, 0.0},
      {"smallest subnormal", 4.9e-324, 0.0},
      // From 1e14 on the 15 digits are the whole part: a half is a decimal
      // tie there and its digits round to even.
      {"123456789012345.5", 123456789012345.5, 123456789012346.0},
      {"123456789012344.5", 123456789012344.5, 123456789012344.0},
      {"999999999999998.5", 999999999999998.5, 999999999999998.0},
      {"999999999999999.5", 999999999999999.5, 1e15},
      {"999999999999999.4", 999999999999999.4, 999999999999999.0},
      // From 1e15 on the binary value rounds directly, halves away from zero.
      {"1e15", 1e15, 1e15},
      {"1e15 + 0.5", 1e15 + 0.5, 1e15 + 1},
      {"-(1e15 + 0.5)", -(1e15 + 0.5), -(1e15 + 1)},
      {"2^52 - 0.5", 4503599627370495.5, 4503599627370496.0},
      {"2^53", 9007199254740992.0, 9007199254740992.0},
      {"-1e16", -1e16, -1e16},
      {"largest real", std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
      {"inf", kInf, kInf},
      {"-inf", -kInf, -kInf},
      {"NaN", kNaN, kNaN},
      {"-NaN", -kNaN, -kNaN},
  };
  for (const Case& c : cases) {
    EXPECT_PRED2(same, decimal_round(c.real), c.rounded) << c.name;
    EXPECT_PRED2(same, detail::decimal_round_by_text(c.real), c.rounded) << c.name;
    EXPECT_PRED2(same, reference_round(c.real), c.rounded) << c.name;
  }
}

// Checks X and its neighbours up to ULPS binary units either way, both signs.
void check_around(double x, int ulps) {
  for (const double sign : {1.0, -1.0}) {
    double below = sign * x;
    double above = sign * x;
    for (int k = 0; k <= ulps; ++k) {
      for (const double v : {below, above}) {
        const double expected = reference_round(v);
        ASSERT_PRED2(same, decimal_round(v), expected) << "x = " << v;
        ASSERT_PRED2(same, detail::decimal_round_by_text(v), expected) << "x = " << v;
      }
      below = std::nextafter(below, -kInf);
      above = std::nextafter(above, kInf);
    }
  }
}

TEST(DecimalRound, FastFormAgreesWithTheDigitsNearEveryHalf) {
  std::mt19937_64 random(20240229);
  for (int p = 0; p <= 15; ++p) {
    const double scale = std::pow(10.0, p);  // whole parts below 10^p
    std::uniform_real_distribution<double> pick(0.0, scale);
    for (int i = 0; i < 300; ++i) {
      // Whole parts at random, and just below the next power of ten, where
      // the 15th digit's unit is smallest against the value.
      double whole = std::floor(pick(random));
      if (i < 3) whole = scale - 1 - i;
      if (whole < 0) continue;
      const double half = whole + 0.5;
      if (!(half < 1e15)) continue;
      check_around(half, 4);
      // Around the points where the 15-digit form stops being the half: half
      // a unit of the 15th digit either side, and the fast form's two bounds.
      const int e = half < 1 ? -1 : static_cast<int>(std::floor(std::log10(half)));
      const double unit = std::pow(10.0, e - 14);
      for (const double f : {0.25, 0.49, 0.499, 0.5, 0.501, 0.51, 1.0, 4.9, 5.0, 5.1, 10.0}) {
        for (const double side : {1.0, -1.0}) check_around(half + side * f * unit, 2);
      }
      for (const double f : {4.99e-16, 5e-16, 5.01e-16, 4.99e-15, 5e-15, 5.01e-15}) {
        for (const double side : {1.0, -1.0}) check_around(half + side * f * half, 2);
      }
    }
  }
}

TEST(DecimalRound, FastFormAgreesWithTheDigitsOnRandomReals) {
  std::mt19937_64 random(19700101);
  std::uniform_int_distribution<std::int64_t> cents(0, 10'000'000'000);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_real_distribution<double> exponent(-20.0, 15.5);
  for (int i = 0; i < 100'000; ++i) {
    // Amounts with cents, their products with a rate, and reals of every
    // magnitude below 1e16 with random digits.
    const double amount = static_cast<double>(cents(random)) * 0.01;
    const double scaled = amount * 0.0123;
    const double any = std::pow(10.0, exponent(random));
    for (const double v : {amount, -amount, scaled, any, -any}) {
      const double expected = reference_round(v);
      ASSERT_PRED2(same, decimal_round(v), expected) << "x = " << v;
      ASSERT_PRED2(same, detail::decimal_round_by_text(v), expected) << "x = " << v;
    }
    // Random bit patterns: every class of real, NaN and infinities included.
    std::uint64_t pattern = bits(random);
    double v = 0;
    std::memcpy(&v, &pattern, sizeof v);
    ASSERT_PRED2(same, decimal_round(v), reference_round(v)) << "bits = " << pattern;
  }
}

}  // namespace
}  // namespace zendra::rt
