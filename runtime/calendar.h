// SPDX-License-Identifier: Apache-2.0
// Calendar core of the host run-time: day numbers and their civil dates.
//
// A day number counts days on the proleptic Gregorian calendar: 1 January of
// year 1 is day 1, so 1 January 1970 is day 719163 and the difference of two
// day numbers is the number of days between them. Day 0 stands for "no date";
// as a civil date it is 31 December of year 0, and every other whole number,
// negative ones included, maps onto the same calendar extended backwards.
//
// The functions work on 64-bit values so that sums of a date and a day count
// never wrap; a date field's day number always fits 32 bits (years 1 to 65535).
// Pure, constexpr and noexcept.
#ifndef ZENDRA_RUNTIME_CALENDAR_H
#define ZENDRA_RUNTIME_CALENDAR_H

#include <cstdint>

namespace zendra::rt {

// A civil date: year (any), month 1 to 12, day of month 1 to 31.
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
  friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Day number of 1 January 1970.
inline constexpr std::int64_t kUnixEpochDay = 719163;

// True when (year, month, day) names a real date of the calendar: month 1 to
// 12 and day 1 to the month's last day (29 February only in leap years).
constexpr bool is_valid_date(std::int64_t year, unsigned month, unsigned day) noexcept;

// The number of days of MONTH (1 to 12) in YEAR.
constexpr unsigned days_in_month(std::int64_t year, unsigned month) noexcept;

// The day number of a valid civil date whose year lies within +-10^16 (every
// date whose day number fits 64 bits with room to spare).
constexpr std::int64_t day_number(std::int64_t year, unsigned month, unsigned day) noexcept;

// The civil date of any day number.
constexpr CivilDate civil_date(std::int64_t day_number) noexcept;

}  // namespace zendra::rt

#include "runtime/detail/calendar_impl.h"

#endif
