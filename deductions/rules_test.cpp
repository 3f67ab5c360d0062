// SPDX-License-Identifier: Apache-2.0
// The module's rules, one table of cases per rule. Every expected value is
// worked out by hand from the rule as stated, not from the code.
#include "zendra/rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "runtime/calendar.h"

namespace zendra::rules {
namespace {

// NaN appears only as an input, never as an expected value, because EXPECT_EQ on two NaNs fails.
// Its rows pin which side of a comparison an unordered value falls on, and that differs from rule
// to rule.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// The rules turn these numbers back into dates through rt::civil_date, so the February and
// thirty-day tables also depend on day_number and civil_date being exact inverses.
std::int32_t day(int year, unsigned month, unsigned d) {
  return static_cast<std::int32_t>(rt::day_number(year, month, d));
}

// Blank is wider than equal to the empty text: "\x01" is blank yet differs from "". Only the first
// text of each pair is checked for blankness.
TEST(TextRules, CompareThePaddedCharacterCodes) {
  struct Case {
    std::string_view a, b;
    bool equal, blank_a;
  };
  const Case cases[] = {
      {"A", "A  ", true, false},    // trailing spaces never matter
      {"a", "A", false, false},     // case-sensitive
      {"", "   ", true, true},      // all spaces is blank
      {"\x01", "", false, true},    // a byte below the space sorts before the empty text
      {"\xE9", " ", false, false},  // bytes compare unsigned: 0xE9 sorts after the space
      {" A", "A", false, false},    // leading spaces count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.a << "' vs '" << c.b << "'");
    EXPECT_EQ(equals(c.a, c.b), c.equal);
    EXPECT_EQ(is_blank(c.a), c.blank_a);
  }
}

TEST(TextRules, EqualsUpperClipsAndUpperCasesTheText) {
  struct Case {
    std::string_view text;
    bool is_n;
  };
  // Clipping works on the trailing side only, so " n" keeps its leading space and fails. The
  // second argument is passed already in upper case.
  const Case cases[] = {{"N", true}, {"n", true}, {"n   ", true}, {" n", false}, {"NN", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(equals_upper(c.text, "N"), c.is_n) << "'" << c.text << "'";
}

TEST(Rules, InterestGate) {
  struct Case {
    std::string_view cpt_int, pag_interes;
    bool runs;
  };
  // Both conditions must hold: a concept that is not blank, and a mode of exactly A or V. The mode
  // ignores trailing spaces but not case, hence "a" is refused.
  const Case cases[] = {
      {"INT", "A", true},  {"INT", "V", true}, {"INT", "V ", true},  {"INT", "a", false},  {"INT", "", false},
      {"INT", "X", false}, {"", "A", false},   {"    ", "V", false}, {"\x01", "A", false},  // blank: sorts below the
                                                                                            // empty text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interest_gate(c.cpt_int, c.pag_interes), c.runs) << "'" << c.cpt_int << "' '" << c.pag_interes << "'";
  }
}

TEST(Rules, InsuranceGate) {
  struct Case {
    std::string_view cpt_seg;
    double tasa_seg;
    bool runs;
  };
  // Any rate above zero opens the gate, however small, as 1e-300 shows. NaN must keep it closed,
  // so rewriting the test as "not zero or less" would break that row.
  const Case cases[] = {{"SEG", 3, true},     {"SEG", 1e-300, true}, {"SEG", 0, false}, {"SEG", -1, false},
                        {"SEG", kNaN, false}, {"", 3, false},        {"  ", 3, false}};
  for (const Case& c : cases)
    EXPECT_EQ(insurance_gate(c.cpt_seg, c.tasa_seg), c.runs) << c.cpt_seg << " " << c.tasa_seg;
}

TEST(Rules, InsuranceThreshold) {
  struct Case {
    double valor, vlr_min_seg;
    bool pays;
  };
  // The comparison is strict: 500 against a minimum of 500 does not pay. A negative minimum lets a
  // value of 0 pay, and NaN on either side does not.
  const Case cases[] = {{500, 0, true}, {500, 500, false}, {499.99, 500, false},
                        {0, -1, true},  {kNaN, 0, false},  {1, kNaN, false}};
  for (const Case& c : cases)
    EXPECT_EQ(insurance_threshold(c.valor, c.vlr_min_seg), c.pays) << c.valor << " " << c.vlr_min_seg;
}

TEST(Rules, InterestPosted) {
  struct Case {
    double vlr_int;
    bool posted;
  };
  // Being above zero is not enough, since infinity is above zero and is still refused. The amount
  // must be finite as well.
  const Case cases[] = {{100, true}, {1e-9, true}, {0, false}, {-1, false}, {kInf, false}, {kNaN, false}};
  for (const Case& c : cases) EXPECT_EQ(interest_posted(c.vlr_int), c.posted) << c.vlr_int;
}

TEST(Rules, InterestFloor) {
  struct Case {
    double vlr_int, floored;
  };
  // Infinity passes the floor; only posting refuses it.
  const Case cases[] = {{180, 180}, {0.5, 0.5}, {0, 0}, {-10, 0}, {kNaN, 0}, {kInf, kInf}};
  // NaN must come out as 0, so the floor has to keep only what compares as positive. Replacing
  // only values below 0 would let NaN through.
  for (const Case& c : cases) EXPECT_EQ(interest_floor(c.vlr_int), c.floored) << c.vlr_int;
}

TEST(Rules, ReductionOfModeV) {
  struct Case {
    const char* pag_interes;
    double valor;
    bool reduced;
  };
  // Two conditions meet here: mode V, matched with case but without trailing spaces, and a value
  // strictly above zero. NaN fails the second.
  const Case cases[] = {{"V", 500, true}, {"V ", 500, true}, {"v", 500, false},  {"A", 500, false},
                        {"V", 0, false},  {"V", -1, false},  {"V", kNaN, false}, {"", 500, false}};
  for (const Case& c : cases) EXPECT_EQ(reduces_interest(c.pag_interes, c.valor), c.reduced) << c.pag_interes;
}

TEST(Rules, TheReductionIsRoundedAndNeverRaisesTheInterest) {
  struct Case {
    double valor, vlr_int, prc_int;
    double r;
    bool taken;
  };
  // (900 - 8) x 0.02 = 17.84, rounded 18; 0.145 x 100 is 14.4999... in binary
  // and rounds to 15 by its decimal form; an interest above the value or a
  // negative fraction gives a negative reduction, which is not taken.
  const Case cases[] = {{900, 8, 0.02, 18, true},
                        {100, 0, 0.145, 15, true},
                        {500, 2133, 0.0213333333333333, -35, false},
                        {100000, 0, -0.000666666666666667, -67, false},
                        {8, 8, 0.02, 0, true}};
  // The negative rows also round to the nearest whole number: (500 - 2133) x 0.02133 is about
  // -34.84 and gives -35, while 100000 x -0.000667 is about -66.67 and gives -67. A reduction of
  // exactly 0 still counts as taken.
  for (const Case& c : cases) {
    const double r = interest_reduction(c.valor, c.vlr_int, c.prc_int);
    EXPECT_EQ(r, c.r) << c.valor << " " << c.vlr_int;
    EXPECT_EQ(reduction_taken(r), c.taken) << r;
  }
  // Only amounts that compare below zero are refused, so NaN counts as taken. Rewriting the rule
  // as "zero or more" would flip this result.
  EXPECT_TRUE(reduction_taken(kNaN));
}

TEST(Rules, PremiumDueOnAPositiveBalance) {
  struct Case {
    double balance;
    bool due;
  };
  // Infinity counts as due here, unlike in interest_posted, which demands a finite amount.
  const Case cases[] = {{900, true}, {0.01, true}, {0, false}, {-900, false}, {kNaN, false}, {kInf, true}};
  for (const Case& c : cases) EXPECT_EQ(premium_due(c.balance), c.due) << c.balance;
}

TEST(Rules, MethodFromTheCalculationType) {
  struct Case {
    std::string_view tp_calc_int;
    Method method;
  };
  // The cut to four characters comes before the clipping: "N   X" becomes "N   " and then "N".
  // Clipping first would leave the X in place and choose the method by dates.
  const Case cases[] = {
      {"N", Method::kByPeriod},   {"n", Method::kByPeriod},
      {"N  ", Method::kByPeriod}, {"N   X", Method::kByPeriod},  // only the first four characters are kept
      {"NX", Method::kByDates},   {" N", Method::kByDates},
      {"F", Method::kByDates},    {"", Method::kByDates},
  };
  for (const Case& c : cases) EXPECT_EQ(method(c.tp_calc_int), c.method) << "'" << c.tp_calc_int << "'";
}

TEST(Rules, TraceSwitchIsTheLowEightBits) {
  struct Case {
    std::string_view answer;
    std::uint8_t on;
  };
  // The exact byte is compared, not just on or off. -1 has all its bits set and gives 255, while
  // -256 has its low 8 bits clear and gives 0, so a nonzero answer can still mean off.
  const Case cases[] = {
      {"1", 1},   {"-1", 255}, {"256", 0}, {"257", 1}, {"1e3", 232},  // 1000 = 3 * 256 + 232
      {"1.9", 1}, {" 3", 3},   {"abc", 0}, {"", 0},    {"-256", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(trace_switch(c.answer), c.on) << "'" << c.answer << "'";
}

TEST(Rules, PeriodDaysCappedByThePayrollType) {
  struct Case {
    std::int32_t first, last;
    double dias_p;
    std::int32_t days;
  };
  // Both end days count, so 1 to 15 is 15 days and 10 to 9 is 0. A cap is truncated toward zero
  // once it is below the day count: 0.5 against 1 day gives 0, and -1.5 gives -1 with no floor at
  // zero.
  const Case cases[] = {
      {1, 15, 15, 15},   {1, 15, 30, 15},   {1, 31, 30, 30},  // capped
      {1, 31, 29.9, 29},                                      // cap truncated
      {1, 31, -1.5, -1}, {1, 31, kNaN, 31},                   // NaN never caps
      {10, 9, 5, 0},     {1, 1, 0.5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(period_days(c.first, c.last, c.dias_p), c.days) << c.first << ".." << c.last << " cap " << c.dias_p;
  }
}

TEST(Rules, DaysByPeriodOnCalendarC) {
  struct Case {
    std::string_view calendar;
    double dias_p;
    std::int32_t period_days, days;
  };
  // The columns hold dias_p before period_days, the reverse of the call below. On calendar C the
  // period length is ignored in both directions: 15 days become 30, and 30 days become 15 from a
  // truncated 15.9.
  const Case cases[] = {{"C", 30, 15, 30}, {"c ", 30, 15, 30}, {"C", 15.9, 30, 15},
                        {"J", 30, 15, 15}, {"", 30, 15, 15},   {"CC", 30, 15, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(days_by_period(c.period_days, c.calendar, c.dias_p), c.days) << "'" << c.calendar << "'";
  }
}

TEST(Rules, YearBasisFromTheCalendar) {
  struct Case {
    std::string_view calendar;
    double days_per_year;
  };
  // J is matched with its case, so "j" falls back to 360, whereas calendar C in the previous rule
  // is accepted in either case.
  const Case cases[] = {{"J", 365.25}, {"J  ", 365.25}, {"j", 360}, {" J", 360}, {"C", 360}, {"", 360}};
  for (const Case& c : cases) {
    EXPECT_EQ(days_per_year(c.calendar), c.days_per_year) << "'" << c.calendar << "'";
    // Actual days and the 365.25 basis must go together. The exact comparison works because 365.25
    // has an exact binary form.
    EXPECT_EQ(actual_days(c.calendar), c.days_per_year == 365.25);
  }
}

TEST(Rules, FebruaryExcess) {
  struct Case {
    std::int32_t last_day;
    std::int32_t excess;
  };
  // The excess lifts the end of February to day 30: 28 + 2 or 29 + 1. In a leap year the 28th
  // still gives 2, although it is not the month's last day.
  const Case cases[] = {{day(2026, 2, 28), 2},
                        {day(2024, 2, 29), 1},
                        {day(2024, 2, 28), 2},
                        {day(2026, 2, 27), 0},
                        {day(2026, 3, 1), 0},
                        {day(2026, 1, 31), 0},
                        {0, 0}};  // no date: 31 December of year 0
  for (const Case& c : cases) EXPECT_EQ(february_excess(c.last_day), c.excess) << c.last_day;
}

TEST(Rules, InterestDue) {
  struct Case {
    std::int64_t last_interest, per_i, period_end, excess;
    bool due;
  };
  // Due means last interest plus interval is no later than period end plus excess: 100 + 31 misses
  // 130 but meets 130 + 1. In the last row a 32-bit sum would wrap to -2 and look due.
  const Case cases[] = {
      {100, 30, 130, 0, true},  // equality is due
      {100, 31, 130, 0, false}, {100, 31, 130, 1, true}, {100, -50, 130, 0, true},
      {0, 30, 130, 0, false},  // no last interest date: never due
      {-5, 0, 130, 0, false},   {1, 0, 1, 0, true},      {kMax32, kMax32, 100, 0, false},  // summed in 64 bits: no wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interest_due(c.last_interest, c.per_i, c.period_end, c.excess), c.due)
        << c.last_interest << " + " << c.per_i << " vs " << c.period_end << " + " << c.excess;
  }
}

TEST(Rules, InterestEnd) {
  struct Case {
    std::int64_t first_day, period_end;
    std::int32_t period_days;
    std::int64_t end;
  };
  // The end is the earlier of the period end and first day + days - 1. A 31-day period capped at
  // 30 days ends on 30, and zero days give the day before the start, 10 + 0 - 1 = 9.
  const Case cases[] = {{1, 30, 30, 30}, {1, 31, 30, 30}, {1, 15, 30, 15}, {10, 20, 0, 9}};
  for (const Case& c : cases) EXPECT_EQ(interest_end(c.first_day, c.period_end, c.period_days), c.end);
}

TEST(Rules, ThirtyDayMonths) {
  struct Case {
    std::int32_t from, to;
    std::int64_t days;
  };
  // Day numbers enter as they are, with no 31st folded into the 30th: 31 January to 28 February is
  // 30 + (28 - 31) = 27. A reversed pair gives a negative count.
  const Case cases[] = {
      {day(2026, 1, 1), day(2026, 2, 1), 30},  {day(2026, 1, 31), day(2026, 2, 28), 27},
      {day(2025, 1, 1), day(2026, 1, 1), 360}, {day(2026, 3, 15), day(2026, 3, 10), -5},
      {day(2025, 12, 31), day(2026, 1, 1), 0},  // 360 - 11 * 30 - 30
      {day(2024, 2, 1), day(2024, 3, 1), 30},  {day(2026, 5, 1), day(2026, 5, 31), 30},
  };
  for (const Case& c : cases) EXPECT_EQ(thirty_day_months(c.from, c.to), c.days) << c.from << " to " << c.to;
}

TEST(Rules, InterestFraction) {
  struct Case {
    double rate, days_per_year, days, fraction;
  };
  const Case cases[] = {{24, 360, 15, 0.01}, {36.5, 365, 10, 0.01}, {12, 360, -30, -0.01}, {0, 360, 30, 0}};
  // The rate is a percentage per year: 24 / 100 / 360 x 15 = 0.01. The division need not be exact
  // in binary, so the comparison allows a few units in the last place.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(interest_fraction(c.rate, c.days_per_year, c.days), c.fraction);
}

TEST(Rules, InsuranceBase) {
  struct Case {
    std::string_view flag;
    double base;  // of a balance of 900 and a loan value of 500
  };
  const Case cases[] = {{"S", 900},  {"s", 900},  {"S  ", 900}, {"S   X", 900},  // cut to four, then clipped
                        {"SI", 500}, {" S", 500}, {"N", 500},   {"", 500}};
  for (const Case& c : cases) {
    EXPECT_EQ(insurance_base(c.flag, 900, 500), c.base) << "'" << c.flag << "'";
    // The base doubles as the expected flag, which works only while the balance and the loan value
    // passed above differ.
    EXPECT_EQ(insurance_on_balance(c.flag), c.base == 900);
  }
}

TEST(Rules, Premium) {
  struct Case {
    double tasa_seg, base;
    std::int32_t days;
    double fac_seg_n, fac_seg_d, premium;
  };
  // The finite rows follow rate x base x days x fac_seg_n / fac_seg_d / 100000: 3 x 500 x 20 x 2 =
  // 60000 gives 0.6. A negative rate keeps its sign, and only a result that is not finite turns
  // into 0.
  const Case cases[] = {
      {3, 500, 20, 2, 1, 0.6},   {12, 1000, 30, 1, 1, 3.6},
      {-3, 500, 20, 2, 1, -0.6}, {3, 500, 20, 2, 0, 0},  // a divisor of 0: infinite, so 0
      {0, 500, 20, 2, 0, 0},                             // 0 / 0: NaN, so 0
      {kInf, 500, 20, 2, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(premium(c.tasa_seg, c.base, c.days, c.fac_seg_n, c.fac_seg_d), c.premium)
        << c.tasa_seg << " on " << c.base << " / " << c.fac_seg_d;
  }
}

}  // namespace
}  // namespace zendra::rules
