// SPDX-License-Identifier: Apache-2.0
// Date fields: four bytes (day, month, 16-bit little-endian year) to a day
// number and back.
//
// Reading (inline in the header) gives 0 for bytes that form no calendar
// date. Storing writes four zero bytes for a day number below 1 or past 31
// December 65535. The year is assembled byte by byte, so the host's byte
// order does not matter.
#include "runtime/date_field.h"

#include "runtime/calendar.h"

namespace zendra::rt {

namespace {

constexpr std::int64_t kLastYear = 65535;

}  // namespace

void store_date(unsigned char* field, std::int64_t day_number) noexcept {
  CivilDate date{0, 0, 0};
  if (day_number >= 1) date = civil_date(day_number);
  if (date.year < 1 || date.year > kLastYear) date = CivilDate{0, 0, 0};
  const auto year = static_cast<unsigned>(date.year);
  field[0] = static_cast<unsigned char>(date.day);
  field[1] = static_cast<unsigned char>(date.month);
  field[2] = static_cast<unsigned char>(year & 0xFFu);
  field[3] = static_cast<unsigned char>(year >> 8);
}

}  // namespace zendra::rt
