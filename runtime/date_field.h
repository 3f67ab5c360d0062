// SPDX-License-Identifier: Apache-2.0
// Date fields: the four-byte form in which a record buffer holds a date.
//
//   byte 0     day of month, 1 to 31
//   byte 1     month, 1 to 12
//   bytes 2-3  year, unsigned 16-bit, little-endian, in full (2024 = 232, 7)
//
// Four zero bytes are the empty date and read as day number 0. Bytes that form
// no calendar date (year 0, month 0 or above 12, day 0 or past the month's
// end) read as 0 as well. Storing a day number below 1 gives four zero bytes,
// and so does one whose year does not fit 16 bits, which no date field can
// hold.
#ifndef ZENDRA_RUNTIME_DATE_FIELD_H
#define ZENDRA_RUNTIME_DATE_FIELD_H

#include <cstdint>

namespace zendra::rt {

// The day number held by the four bytes at FIELD; 0 for no date.
//
// Counted straight from the bytes, inline, since every computation reads
// dates: the days of the years before (365 each, plus the leap days), of the
// months before (one more past February in a leap year) and the day of month.
// The century is divided out once and serves both the leap test and the leap
// days of the years before.
inline std::int32_t read_date(const unsigned char* field) noexcept {
  static constexpr unsigned char kDaysIn[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static constexpr unsigned short kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const unsigned day = field[0];
  const unsigned month = field[1];
  const unsigned year = field[2] | (unsigned{field[3]} << 8);
  if (year == 0 || month - 1 > 11 || day == 0) return 0;  // month - 1 wraps for month 0
  const unsigned century = year / 100;
  const bool century_year = year == century * 100;
  const bool leap = (year & 3) == 0 && (!century_year || (century & 3) == 0);
  if (day > kDaysIn[month] + unsigned{month == 2 && leap}) return 0;
  const unsigned before = year - 1;                                    // whole years before this one
  const unsigned centuries_before = century - unsigned{century_year};  // before / 100
  // Years 1 to 65535 give day numbers below 24 million.
  return static_cast<std::int32_t>(365 * before + before / 4 - centuries_before + centuries_before / 4 +
                                   kDaysBefore[month] + unsigned{month > 2 && leap} + day);
}

// Stores DAY_NUMBER into the four bytes at FIELD.
void store_date(unsigned char* field, std::int64_t day_number) noexcept;

}  // namespace zendra::rt

#endif
