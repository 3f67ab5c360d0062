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
std::int32_t read_date(const unsigned char* field) noexcept;

// Stores DAY_NUMBER into the four bytes at FIELD.
void store_date(unsigned char* field, std::int64_t day_number) noexcept;

}  // namespace zendra::rt

#endif
