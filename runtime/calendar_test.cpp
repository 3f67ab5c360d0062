// SPDX-License-Identifier: Apache-2.0
// The civil-date core against std::chrono over its whole common range, and at
// the points chrono cannot reach: year 0 and before, year 65535 and beyond,
// and the ends of the 64-bit day numbers.
#include "runtime/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace zendra::rt {
namespace {

namespace chr = std::chrono;

static_assert(day_number(1970, 1, 1) == kUnixEpochDay);
static_assert(day_number(1, 1, 1) == 1);
static_assert(civil_date(0) == CivilDate{0, 12, 31});
static_assert(civil_date(kUnixEpochDay) == CivilDate{1970, 1, 1});

// The day after DATE on the proleptic calendar.
CivilDate next_day(CivilDate date) {
  if (date.day < days_in_month(date.year, date.month)) return {date.year, date.month, date.day + 1};
  if (date.month < 12) return {date.year, date.month + 1, 1};
  return {date.year + 1, 1, 1};
}

TEST(Calendar, MatchesChronoForEveryDayOfYears1To9999) {
  const std::int64_t first = day_number(1, 1, 1);
  const std::int64_t last = day_number(9999, 12, 31);
  ASSERT_EQ(first, 1);
  for (std::int64_t n = first; n <= last; ++n) {
    const chr::sys_days sys{chr::days{n - kUnixEpochDay}};
    const chr::year_month_day ymd{sys};
    const CivilDate expected{int{ymd.year()}, unsigned{ymd.month()}, unsigned{ymd.day()}};
    const CivilDate date = civil_date(n);
    ASSERT_EQ(date, expected) << "day " << n;
    ASSERT_EQ(day_number(date.year, date.month, date.day), n) << "day " << n;
  }
}

TEST(Calendar, KnownDayNumbers) {
  struct Case {
    std::int64_t day;
    CivilDate date;
  };
  const Case cases[] = {
      {1, {1, 1, 1}},
      {0, {0, 12, 31}},
      {-1, {0, 12, 30}},
      {-305, {0, 3, 1}},
      {-306, {0, 2, 29}},  // year 0 is a leap year
      {-366, {-1, 12, 31}},
      {-146097, {-400, 12, 31}},
      {719163, {1970, 1, 1}},
      {738945, {2024, 2, 29}},
      {739652, {2026, 2, 5}},
      {23936166, {65535, 12, 31}},
      {23936167, {65536, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(civil_date(c.day), c.date) << "day " << c.day;
    EXPECT_EQ(day_number(c.date.year, c.date.month, c.date.day), c.day) << "day " << c.day;
  }
}

TEST(Calendar, ConsecutiveDaysBeyondChronoRange) {
  // Runs of days around points outside years 1 to 9999: each day's date is
  // the day after the previous one's, and converts back to its number.
  const std::int64_t starts[] = {-800'000, day_number(32'000, 1, 1), day_number(65'535, 1, 1),
                                 day_number(-9'000'000'000'000'000, 1, 1), day_number(9'000'000'000'000'000, 1, 1)};
  for (const std::int64_t start : starts) {
    CivilDate expected = civil_date(start);
    for (std::int64_t n = start; n < start + std::int64_t{2} * 146'097; ++n) {
      const CivilDate date = civil_date(n);
      ASSERT_EQ(date, expected) << "day " << n;
      ASSERT_EQ(day_number(date.year, date.month, date.day), n) << "day " << n;
      expected = next_day(date);
    }
  }
}

TEST(Calendar, EndsOfTheDayNumberRangeGiveRealDates) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(civil_date(kMax), (CivilDate{25'252'734'927'766'555, 7, 27}));
  EXPECT_EQ(civil_date(kMin), (CivilDate{-25'252'734'927'766'554, 6, 6}));
  EXPECT_EQ(next_day(civil_date(kMax - 1)), civil_date(kMax));
  EXPECT_EQ(next_day(civil_date(kMin)), civil_date(kMin + 1));
}

// Day numbers near the present take a 32-bit short cut; it gives what the era
// algorithm gives on every day from its first to 30 million, on every 997th
// day from there to its last, and around both ends of its window.
TEST(Calendar, ShortCutMatchesTheEraAlgorithm) {
  const auto same = [](std::int64_t n) { return detail::civil_date_near(n) == detail::civil_date_by_eras(n); };
  for (std::int64_t n = detail::kNearFirst; n <= 30'000'000; ++n) {
    if (!same(n)) FAIL() << "day " << n;
  }
  for (std::int64_t n = 30'000'000; n <= detail::kNearLast; n += 997) {
    if (!same(n)) FAIL() << "day " << n;
  }
  for (std::int64_t n = detail::kNearLast - 100'000; n <= detail::kNearLast; ++n) {
    if (!same(n)) FAIL() << "day " << n;
  }
  for (const std::int64_t n : {detail::kNearFirst - 1, detail::kNearLast + 1}) {
    EXPECT_EQ(civil_date(n), detail::civil_date_by_eras(n)) << "day " << n;
  }
}

TEST(Calendar, MonthLengthsAndValidity) {
  struct Case {
    std::int64_t year;
    unsigned month;
    unsigned days;
  };
  const Case cases[] = {
      {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28},  {2000, 2, 29}, {0, 2, 29},   {-4, 2, 29},
      {-100, 2, 28}, {2023, 4, 30}, {2023, 12, 31}, {2023, 1, 31}, {2023, 0, 0}, {2023, 13, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_EQ(is_valid_date(c.year, c.month, c.days), c.days > 0) << c.year << "-" << c.month;
    EXPECT_FALSE(is_valid_date(c.year, c.month, c.days + 1)) << c.year << "-" << c.month;
    EXPECT_FALSE(is_valid_date(c.year, c.month, 0)) << c.year << "-" << c.month;
  }
  // Against chrono for every month of four centuries.
  for (int y = 1600; y < 2000; ++y) {
    for (unsigned m = 1; m <= 12; ++m) {
      const chr::year_month_day_last last{chr::year{y} / chr::month{m} / chr::last};
      EXPECT_EQ(days_in_month(y, m), unsigned{last.day()}) << y << "-" << m;
    }
  }
}

}  // namespace
}  // namespace zendra::rt
