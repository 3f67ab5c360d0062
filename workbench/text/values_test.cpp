// SPDX-License-Identifier: Apache-2.0
// Dates, reals and names as the workbench writes them.
#include "workbench/text/values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace zendra::workbench {
namespace {

// Pins the reading of dates and the texts of dates, reals and names, mostly by tables of inputs
// and expected results. Dates go from text to day number and back, so parse_iso_date supplies the
// days that iso_date, host_date and display_date write. For reals, exact_real writes from
// short_decimal where that gives a value and falls back on std::to_chars elsewhere, so its text is
// held against to_chars over both paths. The tests share no state and may run in any order.
TEST(IsoDate, ReadsCalendarDatesOnly) {
  struct Case {
    const char* text;
    bool is_date;
  };
  // "+026-01-01" has the right length and dashes, so only the check of each digit refuses it; a
  // general number parser might take the sign. Year 0000 is all digits but below the first year.
  const Case cases[] = {{"2026-02-28", true},   {"2024-02-29", true},   {"0001-01-01", true},  {"9999-12-31", true},
                        {"2026-02-29", false},  {"2026-02-30", false},  {"2026-13-01", false}, {"2026-00-10", false},
                        {"2026-01-00", false},  {"0000-01-01", false},  {"2026-1-01", false},  {"2026/01/01", false},
                        {" 2026-01-01", false}, {"2026-01-01 ", false}, {"", false},           {"+026-01-01", false}};
  for (const Case& c : cases) EXPECT_EQ(parse_iso_date(c.text).has_value(), c.is_date) << c.text;
}

TEST(IsoDate, RoundTripsAndMatchesTheHostForm) {
  const auto day = parse_iso_date("2026-02-05");
  // Stops the test here when nothing was parsed, since the lines below dereference the day.
  ASSERT_TRUE(day);
  EXPECT_EQ(iso_date(*day), "2026-02-05");
  EXPECT_EQ(host_date(*day), "05.02.2026");
  EXPECT_EQ(*parse_iso_date("2026-03-01") - *parse_iso_date("2026-02-28"), 1);
  EXPECT_EQ(iso_date(0), "");
  EXPECT_EQ(host_date(0), "");
}

TEST(ExactReal, ReadsBackAsTheSameDouble) {
  const double values[] = {0.1,  1.0 / 3,           180, 0.6, 1e16, 5e-324, std::numeric_limits<double>::max(),
                           -2.5, 0.24 / 365.25 * 15};
  for (const double v : values) EXPECT_EQ(std::strtod(exact_real(v).c_str(), nullptr), v) << exact_real(v);
  EXPECT_EQ(exact_real(180), "180");
  // The arithmetic may leave an error in the last bits of 1.8; 15 significant digits round it
  // away, where exact_real would show it.
  EXPECT_EQ(host_real(0.5 / 100 * 12000 * 30 * 1 / (1 * 1000.0)), "1.8");
}

// The short form of amounts of a few places against the standard library's
// shortest text: every size and number of places, both signs, zeros, whole
// numbers ending in zeros (where the exponent form is shorter), the edge
// of the short form, and reals of all their digits.
TEST(ExactReal, WritesWhatTheShortestTextIs) {
  const auto shortest = [](double v) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
  };
  // The form turns on length: 0.001 takes five characters either way and stays plain, while 1e6
  // would take seven plain against five as 1e+06. 99999999999999 is the last whole number below
  // the bound of the short form; 1e14 goes to the fallback.
  const double values[] = {0,     -0.0, 1200,   1e6,    -1e6,  1e13,  99999999999999, 1e14,     100000000000001,
                           0.001, 1e-5, 1.2e-5, 0.0012, 16.35, -0.12, 1.68,           123456.5, 1e-12,
                           3e-12};
  for (const double v : values) EXPECT_EQ(exact_real(v), shortest(v)) << shortest(v);
  std::mt19937_64 random(11);
  std::uniform_int_distribution<std::int64_t> whole(-99999999999999, 99999999999999);
  std::uniform_int_distribution<int> places(0, 14), shift(0, 46);
  int differed = 0;
  for (int i = 0; i < 300000; ++i) {
    // The shift spreads the sizes from 14 digits down to a few bits. Up to 14 places are drawn
    // though the short form stops at 9, so both paths of exact_real are met.
    const double v = static_cast<double>(whole(random) >> shift(random)) / std::pow(10.0, places(random));
    // The neighbouring double mostly needs all its digits, so it shows whether short_decimal takes
    // a value that is merely close to a short one.
    for (const double w : {v, std::nextafter(v, 0.0)}) {
      // Every difference is counted, but only the first five are written out, so a broken form
      // does not flood the log.
      if (exact_real(w) != shortest(w) && ++differed <= 5) ADD_FAILURE() << exact_real(w) << " for " << shortest(w);
    }
  }
  EXPECT_EQ(differed, 0);
}

// The short decimal of an amount is the one its shortest text says.
TEST(ShortDecimal, IsTheShortestTextsDecimal) {
  struct Case {
    double value;
    std::int64_t whole;
    int places;
  };
  // 1200 keeps its zeros in WHOLE because zero places already read back. 1e-9 needs the last power
  // of ten in the table.
  const Case cases[] = {{1.8, 18, 1}, {-0.12, -12, 2}, {1200, 1200, 0}, {0, 0, 0}, {1e-9, 1, 9}, {16.35, 1635, 2}};
  for (const Case& c : cases) {
    const auto d = short_decimal(c.value);
    ASSERT_TRUE(d.has_value()) << c.value;
    EXPECT_EQ(d->whole, c.whole) << c.value;
    EXPECT_EQ(d->places, c.places) << c.value;
  }
  // Past the short form: too many digits, too many places, too large.
  for (const double v : {0.1 + 0.2, 1e-10, 1e14, 2.3506020000000003, 5e-324}) EXPECT_FALSE(short_decimal(v)) << v;
}

TEST(PlainReal, WritesTheExactDigitsWithoutAnExponent) {
  struct Case {
    double value;
    std::string text;
  };
  // The point stands 1 + exponent digits in: 1.2345e20 has five digits and a point after 21, so 16
  // zeros follow, and 3e-08 gets seven zeros between the point and the 3.
  const Case cases[] = {
      {180, "180"},
      {0.6, "0.6"},
      {16.35, "16.35"},
      {2e15, "2000000000000000"},
      {1e16, "10000000000000000"},
      {1.2345e20, "123450000000000000000"},
      {3e-08, "0.00000003"},
      {1.5e-7, "0.00000015"},
      {-3e-08, "-0.00000003"},
      {-2.5e17, "-250000000000000000"},
      {0.24 / 365.25 * 15, "0.009856262833675564"},
      {1.0 / 3, "0.3333333333333333"},
      {0, "0"},
      {-0.0, "-0"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_real(c.value), c.text) << exact_real(c.value);
    // An infinity passes this comparison too, but a nan never equals itself and could not be a row
    // here.
    EXPECT_EQ(std::strtod(plain_real(c.value).c_str(), nullptr), c.value) << c.text;
  }
  const double max = std::numeric_limits<double>::max();
  // The largest double has 17 significant digits and exponent 308, so 292 zeros fill it to 309
  // digits.
  EXPECT_EQ(plain_real(max), "17976931348623157" + std::string(292, '0'));
}

TEST(DisplayDate, IsTheIsoFormEverywhereTheWorkbenchWrites) {
  EXPECT_EQ(display_date(*parse_iso_date("2026-02-05")), "2026-02-05");
  EXPECT_EQ(display_date(0), "");
  struct Case {
    const char* host_text;
    const char* shown;
  };
  const Case cases[] = {
      {"05.02.2026", "2026-02-05"},
      {"29.02.2024", "2024-02-29"},
      {"31.12.9999", "9999-12-31"},
      {"29.02.2026", "29.02.2026"},  // no such day: as it is
      {"", ""},
      {"5.2.2026", "5.2.2026"},
      {"05.02.2026 ", "05.02.2026 "},
      {"0", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_date(std::string_view(c.host_text)), c.shown) << c.host_text;
  // What the host writes reads back to the same day.
  const std::int32_t day = *parse_iso_date("2026-01-31");
  // The view points into the temporary text from host_date, which lives until the whole expression
  // is done; a view kept in a variable would dangle.
  EXPECT_EQ(display_date(std::string_view(host_date(day))), iso_date(day));
}

// name_of leaves a word bare only if escaping it for the terminal changes nothing, so letters
// outside ASCII stay unquoted while a direction override or a stray byte forces quotes.
TEST(Names, QuoteOnlyWhatNeedsIt) {
  EXPECT_EQ(name_of("P-0001"), "P-0001");
  EXPECT_EQ(name_of("L 1"), "\"L 1\"");
  EXPECT_EQ(name_of(""), "\"\"");
  EXPECT_EQ(in_quotes("a\"b\\c\n"), "\"a\\\"b\\\\c\\x0A\"");
  EXPECT_EQ(name_of("P-\u65E5\u672C"), "P-\u65E5\u672C");
  EXPECT_EQ(name_of("P-1\u202Ecod"), R"("P-1\u{202E}cod")");
  EXPECT_EQ(name_of("P-\xFF"), R"("P-\xFF")");
  // C2 85 is valid UTF-8 for the control character U+0085, so it is escaped as a character, unlike
  // the lone FF above.
  EXPECT_EQ(in_quotes("\u2067a\xC2\x85"), R"("\u{2067}a\u{0085}")");
  // Four bytes but three columns: the two bytes of the middle letter take one.
  EXPECT_EQ(display_width("a\xC3\xB1o"), 3u);
}

}  // namespace
}  // namespace zendra::workbench
