// SPDX-License-Identifier: Apache-2.0
// Inner working of runtime/calendar.h: the civil-date core on 64-bit day
// numbers.
//
// The calendar repeats every 400 years (an era of 146097 days). Counting the
// years of an era from 1 March, the leap day falls at the end of each year, so
// a date's place in its era follows from a few divisions and no table. Day
// numbers count from 1 January of year 1 as day 1; the day before, 31 December
// of year 0, is day 0, and 1 March of year 0 is day -305.
//
// The method is Howard Hinnant's, from "chrono-Compatible Low-Level Date
// Algorithms" (days_from_civil and civil_from_days), shifted to this day
// numbering. Day numbers within some millions of years of the present take
// a 32-bit short cut to their civil date (civil_date_near), which the tests
// hold to the era algorithm.
//
// Included by runtime/calendar.h only.
#ifndef ZENDRA_RUNTIME_DETAIL_CALENDAR_IMPL_H
#define ZENDRA_RUNTIME_DETAIL_CALENDAR_IMPL_H

#include <cstdint>

namespace zendra::rt {

namespace detail {

inline constexpr std::int64_t kDaysPerEra = 146097;  // 400 Gregorian years
// Day number of 1 March of year 0, where era 0 begins.
inline constexpr std::int64_t kEraZeroStart = -305;

// True when YEAR has a 29 February.
constexpr bool is_leap_year(std::int64_t year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1 March up to the first of MONTH (1 to 12) in a year that starts
// in March: 0 for March, 31 for April, ..., 306 for January, 337 for February.
constexpr unsigned days_before_month_from_march(unsigned month) noexcept {
  const unsigned from_march = month > 2 ? month - 3 : month + 9;
  return (153 * from_march + 2) / 5;
}

}  // namespace detail

constexpr unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && detail::is_leap_year(year) ? 29 : kDays[month - 1];
}

constexpr bool is_valid_date(std::int64_t year, unsigned month, unsigned day) noexcept {
  return day >= 1 && day <= days_in_month(year, month);
}

constexpr std::int64_t day_number(std::int64_t year, unsigned month, unsigned day) noexcept {
  // January and February belong to the year that began the March before.
  const std::int64_t march_year = month <= 2 ? year - 1 : year;
  const std::int64_t era = (march_year >= 0 ? march_year : march_year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(march_year - era * 400);              // 0 to 399
  const unsigned day_of_year = detail::days_before_month_from_march(month) + day - 1;  // 0 to 365
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * detail::kDaysPerEra + (detail::kEraZeroStart + static_cast<std::int64_t>(day_of_era));
}

namespace detail {

// The day numbers whose civil date civil_date_near works out: from about
// 32,800 years before year 1 to about 2.9 million years after, every day a
// date field or a trace can hold and far beyond.
inline constexpr std::int64_t kNearFirst = -11'000'000;
inline constexpr std::int64_t kNearLast = 1'000'000'000;

// The civil date of DAY_NUMBER, from kNearFirst to kNearLast, in 32-bit
// arithmetic with no division but by constants: Neri and Schneider's
// "Euclidean affine functions" (2021). The day is counted from 1 March of
// 32,800 years before year 0 (82 eras back, so that it is never negative);
// 4N + 3 over the days of an era gives the century, the century's days
// times 2939745 over 2^32 the year (the remainder the day of the year), and
// 2141 times that day plus 197913 over 2^16 the month from March (the
// remainder over 2141 the day of month).
constexpr CivilDate civil_date_near(std::int64_t day_number) noexcept {
  constexpr std::uint32_t kEras = 82;
  constexpr std::int64_t kShift = -kEraZeroStart + kDaysPerEra * kEras;  // day number 0 is day kShift
  const auto n = static_cast<std::uint32_t>(day_number + kShift);
  const std::uint32_t n1 = 4 * n + 3;
  const std::uint32_t century = n1 / 146097;
  const std::uint32_t day_of_century = n1 % 146097 / 4;
  const std::uint64_t p2 = std::uint64_t{2939745} * (4 * day_of_century + 3);
  const auto year_of_century = static_cast<std::uint32_t>(p2 >> 32);
  const auto day_of_year = static_cast<std::uint32_t>(p2) / 2939745 / 4;  // 0 is 1 March
  const std::uint32_t n3 = 2141 * day_of_year + 197913;
  const std::uint32_t month_from_march = n3 >> 16;  // 3 to 14
  const std::uint32_t day = (n3 & 0xFFFF) / 2141 + 1;
  const bool january_or_february = day_of_year >= 306;
  const std::int64_t year =
      std::int64_t{100} * century + year_of_century - std::int64_t{400} * kEras + (january_or_february ? 1 : 0);
  return CivilDate{year, january_or_february ? month_from_march - 12 : month_from_march, day};
}

// The civil date of any day number, by eras of 400 years in 64 bits.
constexpr CivilDate civil_date_by_eras(std::int64_t day_number) noexcept;

}  // namespace detail

constexpr CivilDate civil_date(std::int64_t day_number) noexcept {
  if (day_number >= detail::kNearFirst && day_number <= detail::kNearLast) [[likely]] {
    return detail::civil_date_near(day_number);
  }
  return detail::civil_date_by_eras(day_number);
}

constexpr CivilDate detail::civil_date_by_eras(std::int64_t day_number) noexcept {
  // Split into era and day of era with floor division first, so that no step
  // leaves the 64-bit range even at its ends. Order matters: the era start is
  // added to the remainder, never to DAY_NUMBER itself.
  std::int64_t era = day_number / detail::kDaysPerEra;
  std::int64_t rest = day_number % detail::kDaysPerEra;
  if (rest < 0) {
    rest += detail::kDaysPerEra;
    --era;
  }
  rest -= detail::kEraZeroStart;  // now days since the 1 March that starts ERA, 0 to 146401
  if (rest >= detail::kDaysPerEra) {
    rest -= detail::kDaysPerEra;
    ++era;
  }
  const auto day_of_era = static_cast<unsigned>(rest);  // 0 to 146096
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;  // 0 to 399
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_from_march = (5 * day_of_year + 2) / 153;  // 0 = March, 11 = February
  const unsigned day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  const unsigned month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  const std::int64_t year = era * 400 + year_of_era + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

}  // namespace zendra::rt

#endif
