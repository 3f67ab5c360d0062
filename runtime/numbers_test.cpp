// SPDX-License-Identifier: Apache-2.0
// Text to number and real to whole number, including the trace switch the
// pair gives: the low 8 bits of the whole number a text reads as.
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace zendra::rt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The trace switch byte that TEXT sets.
std::uint8_t switch_of(std::string_view text) {
  // The cast through uint32 keeps the low 8 bits of the two's complement form. -1 is 0xFFFFFFFF
  // and gives 255, while the lower limit 0x80000000 gives 0.
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(to_whole(text_to_number(text))));
}

TEST(TextToNumber, ReadsTheLongestLeadingNumber) {
  struct Case {
    std::string_view text;
    double value;
  };
  // "  +.5e1x" takes in spaces, sign, bare fraction and exponent, then stops at x: 0.5 times 10 is
  // 5. "0x10" stops at its x with only the 0 read.
  const Case cases[] = {
      {"1", 1.0},
      {"0", 0.0},
      {"256", 256.0},
      {"-1", -1.0},
      {"+7", 7.0},
      {" 1", 1.0},
      {"   -2.25", -2.25},
      {"1.9", 1.9},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.5", -0.5},
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {"1e+3", 1000.0},
      {"25e-1", 2.5},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"1e-x", 1.0},
      {"2.5.3", 2.5},
      {"12abc", 12.0},
      {"0x10", 0.0},
      {"  +.5e1x", 5.0},
      {"1 2", 1.0},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"1e308", 1e308},
      {"4.9e-324", 4.9e-324},
      {"1e-310", 1e-310},
      {"0e999999", 0.0},
      {"0.000e-99999999999999999999", 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(text_to_number(c.text), c.value) << '"' << c.text << '"';
}

// Only the space character is skipped, so "\t1" has no number at its start. One sign at most is
// taken, which leaves "+-1" and "--1" without a digit where one is needed.
TEST(TextToNumber, TextWithoutANumberReadsZero) {
  for (const std::string_view text :
       {"", " ", "abc", "inf", "-inf", "nan", "NaN", "+", "-", ".", "-.", "e5", ".e5", "\t1", "x1", "+-1", "--1"}) {
    EXPECT_EQ(text_to_number(text), 0.0) << '"' << text << '"';
  }
}

TEST(TextToNumber, OutOfRangeGivesInfinityOrZeroOfItsSign) {
  struct Case {
    std::string_view text;
    double value;
  };
  // The exponent alone does not decide the outcome. "0.0001e313" has its first non-zero digit at
  // 10^-4, so its magnitude is -4 + 313 = 309 and it overflows; "1000e-330" has 3 - 330 = -327 and
  // reads as zero.
  const Case cases[] = {
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"2e308", kInf},
      {"0.0001e313", kInf},
      {"1e99999999999999999999", kInf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1000e-330", 0.0},
      {"1e-99999999999999999999", 0.0},
  };
  for (const Case& c : cases) {
    const double value = text_to_number(c.text);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    // -0.0 == 0.0 holds, so the comparison above cannot tell a lost sign on "-1e-400"; the sign
    // bit can.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << '"' << c.text << '"';
  }
}

TEST(TextToNumber, VeryLongDigitRuns) {
  const std::string ones(5000, '1');
  EXPECT_EQ(text_to_number(ones), kInf);
  EXPECT_EQ(text_to_number("-" + ones), -kInf);
  // 5000 digits whose value is small: 1.234... with the point after one digit.
  EXPECT_DOUBLE_EQ(text_to_number("1." + std::string(4998, '2')), 1.2222222222222222);
  EXPECT_EQ(text_to_number("0." + std::string(4998, '0') + "1"), 0.0);
  // Leading zeros are not counted towards the magnitude, so 5002 digits still read as 42.
  EXPECT_EQ(text_to_number(std::string(5000, '0') + "42"), 42.0);
  // Here and in the next check the digits and the exponent cancel out, so the range must be judged
  // on both together: the last text has its 1 at 10^-401, and e401 brings it back to 1.
  EXPECT_EQ(text_to_number("1" + std::string(300, '0') + "e-300"), 1.0);
  EXPECT_EQ(text_to_number("0." + std::string(400, '0') + "1e401"), 1.0);
}

TEST(TextToNumber, TraceSwitchValues) {
  struct Case {
    std::string_view text;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"1", 1},  {"0", 0},   {"256", 0},   {"257", 1},     {"-1", 255}, {"1e10", 255}, {"", 0},     {"abc", 0},
      {" 1", 1}, {"1.9", 1}, {"-1e10", 0}, {"1e400", 255}, {"nan", 0},  {"0.9", 0},    {"-0.9", 0}, {"511", 255},
  };
  for (const Case& c : cases) EXPECT_EQ(switch_of(c.text), c.value) << '"' << c.text << '"';
  // The byte 255 would also fit -1, so this pins the saturated whole number behind it.
  EXPECT_EQ(to_whole(text_to_number("1e10")), 2147483647);
}

// The short cut for plain whole digits gives what the full reading gives, bit
// for bit (the sign of zero included), for texts of spaces, a sign, 1 to 20
// digits and what may follow them.
TEST(TextToNumber, PlainDigitsReadAsTheFullReading) {
  std::mt19937_64 random(14);
  // The last two leads carry two signs, so both readings must find no number and give 0.
  const std::string_view leads[] = {"", " ", "  ", "+", "-", " -", "--", "+-"};
  const std::string_view tails[] = {"", " ", "x", ".", ".5", "e", "e3", "E-2", "0", "5 1", "\t", ","};
  for (int i = 0; i < 200000; ++i) {
    std::string text(leads[random() % std::size(leads)]);
    // Lengths fall on both sides of the short cut's limit of 15 digits; longer runs must go to the
    // full scan.
    const auto digits = 1 + random() % 20;
    // The extra weight on '0' makes leading zeros and all-zero texts common, "-0" among them.
    for (std::uint64_t d = 0; d < digits; ++d) text += static_cast<char>(random() % 3 == 0 ? '0' : '0' + random() % 10);
    text += tails[random() % std::size(tails)];
    const double fast = text_to_number(text);
    const double full = detail::text_to_number_by_scan(text);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(full)) << '"' << text << '"';
  }
}

TEST(ToWhole, TruncatesAndSaturates) {
  struct Case {
    double real;
    std::int32_t whole;
  };
  // Values at or past either limit must be caught before the cast, which is undefined for a real
  // such as 1e300 that does not fit. 2147483646.9 lies just inside and is truncated by the cast.
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9, 1},
      {-1.9, -1},
      {2147483646.9, 2147483646},
      {2147483647.0, 2147483647},
      {2147483647.5, 2147483647},
      {1e300, 2147483647},
      {kInf, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.9, -2147483647 - 1},
      {-1e300, -2147483647 - 1},
      {-kInf, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(to_whole(c.real), c.whole) << c.real;
}

}  // namespace
}  // namespace zendra::rt
