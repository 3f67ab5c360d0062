// SPDX-License-Identifier: Apache-2.0
// Text forms: reals against the C library's "%.15g", whole numbers and dates
// by table, and every writer within its stated room.
#include "runtime/text_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/calendar.h"

namespace zendra::rt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr char kUnwritten = '#';

// Runs WRITER on a buffer of ROOM characters followed by guard characters;
// returns the text written, failing the test if it ran past ROOM.
template <class Writer>
std::string written(Writer writer, std::size_t room) {
  std::array<char, 64> buffer;
  buffer.fill(kUnwritten);
  char* end = writer(buffer.data());
  EXPECT_GE(end, buffer.data());
  EXPECT_LE(end, buffer.data() + room);
  for (std::size_t i = room; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUnwritten) << "wrote past the room";
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

std::string real_text(double x) {
  return written([x](char* out) { return write_real(out, x); }, kRealTextMax);
}
std::string whole_text(std::int64_t n) {
  return written([n](char* out) { return write_whole(out, n); }, kWholeTextMax);
}
std::string date_text(std::int64_t n) {
  return written([n](char* out) { return write_date(out, n); }, kDateTextMax);
}

std::string printf_text(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", x);
  return text;
}

TEST(TextForm, Reals) {
  struct Case {
    double real;
    const char* text;
  };
  const Case cases[] = {
      {10000, "10000"},
      {0.6, "0.6"},
      {0.24 / 365.25 * 15, "0.00985626283367556"},
      {1e15, "1e+15"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346e+15"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {0.0001234, "0.0001234"},
      {0.00001234, "1.234e-05"},
      {-0.0001234, "-0.0001234"},
      {-1.5e-5, "-1.5e-05"},
      {123.456, "123.456"},
      {-98765.4321, "-98765.4321"},
      {99999999999999.5, "99999999999999.5"},
      {999999999999999.9, "1e+15"},
      {1.5e15, "1.5e+15"},
      {-1.5e15, "-1.5e+15"},
      {1.5e300, "1.5e+300"},
      {2.2250738585072014e-308, "2.2250738585072e-308"},
      {1e-310, "9.99999999999997e-311"},
      {-1.2345678901234567e-308, "-1.23456789012346e-308"},
      {4.9e-324, "4.94065645841247e-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
      {0.0, "0"},
      {-0.0, "0"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNaN, "nan"},
      {-kNaN, "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(real_text(c.real), c.text) << c.text;

  // A NaN with a payload and its sign bit set.
  double payload_nan = 0;
  const std::uint64_t bits = 0xFFF0'0000'0000'1234;
  std::memcpy(&payload_nan, &bits, sizeof payload_nan);
  EXPECT_EQ(real_text(payload_nan), "nan");
}

TEST(TextForm, RealsMatchPrintf) {
  std::mt19937_64 random(65535);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_int_distribution<std::int64_t> cents(-10'000'000'000, 10'000'000'000);
  for (int i = 0; i < 200'000; ++i) {
    std::uint64_t pattern = bits(random);
    double any = 0;
    std::memcpy(&any, &pattern, sizeof any);
    const double amount = static_cast<double>(cents(random)) * 0.01;
    for (const double x : {any, amount, amount * 0.0123 / 365.25}) {
      if (std::isnan(x) || x == 0.0) continue;  // the two forms that differ on purpose
      ASSERT_EQ(real_text(x), printf_text(x)) << "bits " << pattern;
    }
  }
}

// Values whose 15 digits give them back take a path of their own; around
// where "%g" changes from the plain form to the exponent form, on both sides
// of where 15 digits stop being enough, and at every scale, each must give
// "%.15g"'s text.
TEST(TextForm, RealsOfFewDigitsMatchPrintf) {
  const double boundaries[] = {1e-5,
                               1e-4,
                               0.0001234,
                               0.00009999,
                               0.000099999999999999,
                               1e14,
                               999999999999999,
                               999999999999999.4,
                               99999999999999.99,
                               1e15,
                               1.5e15,
                               1234567890123456,
                               0.1,
                               0.30000000000000004,
                               1.0000000000000002,
                               0.99999999999999989,
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min() / 3,
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::epsilon()};
  for (const double b : boundaries) {
    for (const double x : {b, std::nextafter(b, 0.0), std::nextafter(b, kInf)}) {
      if (x == 0.0 || std::isinf(x)) continue;  // zero is "0" on purpose; infinities are in the table
      EXPECT_EQ(real_text(x), printf_text(x)) << printf_text(x);
      EXPECT_EQ(real_text(-x), printf_text(-x)) << printf_text(-x);
    }
  }

  // 1 to 17 random digits at every decimal scale a double reaches.
  std::mt19937_64 random(4099);
  std::uniform_int_distribution<int> length(1, 17);
  std::uniform_int_distribution<int> scale(-340, 310);
  for (int i = 0; i < 200'000; ++i) {
    std::uint64_t low = 1;
    for (int n = length(random); n > 1; --n) low *= 10;
    const std::uint64_t digits = std::uniform_int_distribution<std::uint64_t>(low, low * 10 - 1)(random);
    char text[48];
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(digits), scale(random));
    const double x = std::strtod(text, nullptr);
    if (x == 0.0 || std::isinf(x)) continue;
    ASSERT_EQ(real_text(x), printf_text(x)) << text;
    ASSERT_EQ(real_text(-x), printf_text(-x)) << text;
  }

  // Exact ties at the 16th digit go to the even 15th, as the C library rounds.
  std::uniform_int_distribution<std::int64_t> fifteen(100'000'000'000'000, 999'999'999'999'999);
  for (int i = 0; i < 20'000; ++i) {
    const auto m = static_cast<double>(fifteen(random));
    for (const double x : {m + 0.5, (m + 0.5) / 1024, (m + 0.5) * 0.5}) {
      ASSERT_EQ(real_text(x), printf_text(x)) << printf_text(x);
      ASSERT_EQ(real_text(-x), printf_text(-x)) << printf_text(-x);
    }
  }
}

TEST(TextForm, WholeNumbers) {
  struct Case {
    std::int64_t whole;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(whole_text(c.whole), c.text) << c.text;
}

// The digits are counted from the bit length and written two at a time:
// every power of ten and its neighbours, and random values of every length,
// against printf.
TEST(TextForm, WholeNumbersMatchPrintf) {
  std::vector<std::int64_t> values;
  std::int64_t power = 1;
  for (int k = 0; k <= 18; ++k) {
    for (const std::int64_t v : {power - 1, power, power + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
    if (k < 18) power *= 10;  // 10^18 is the last power of ten below 2^63
  }
  std::mt19937_64 random(14);
  for (int i = 0; i < 100000; ++i) values.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  for (const std::int64_t v : values) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(v));
    ASSERT_EQ(whole_text(v), expected);
  }
}

TEST(TextForm, Dates) {
  struct Case {
    std::int64_t day_number;
    const char* text;
  };
  const Case cases[] = {
      {day_number(2026, 2, 5), "05.02.2026"},
      {day_number(2024, 2, 29), "29.02.2024"},
      {day_number(2023, 12, 31), "31.12.2023"},
      {1, "01.01.0001"},
      {kUnixEpochDay, "01.01.1970"},
      {day_number(5, 7, 9), "09.07.0005"},
      {day_number(999, 10, 10), "10.10.0999"},
      {day_number(12345, 6, 1), "01.06.12345"},
      {day_number(65535, 12, 31), "31.12.65535"},
      {day_number(65536, 1, 1), "01.01.65536"},
      {0, ""},
      {-1, ""},
      {std::numeric_limits<std::int64_t>::min(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(date_text(c.day_number), c.text) << c.text;
}

TEST(TextForm, LastDayNumberFitsTheDateRoom) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const CivilDate date = civil_date(kMax);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%02u.%02u.%lld", date.day, date.month, static_cast<long long>(date.year));
  EXPECT_EQ(date_text(kMax), expected);
}

}  // namespace
}  // namespace zendra::rt
