// SPDX-License-Identifier: Apache-2.0
// zendra/runtime.hpp - the host run-time's dates, numbers and text forms, for
// a tool that shows or reads what the module works with.
//
// Day numbers count days on the proleptic Gregorian calendar: 1 January of
// year 1 is day 1, and 0 stands for "no date". A real goes to a whole number
// by truncating toward zero (NaN 0, saturated at the 32-bit limits); a text
// reads as a number by its longest leading part that forms one ("1.9",
// " -3e2"; none reads 0). The text forms are the trace lines' own:
//
//   real   the %.15g form, negative zero "0", every NaN "nan"
//   date   dd.mm.yyyy with leading zeros; nothing for a day number below 1
//
// Declared here, defined in the library zendra::runtime by the run-time's own
// code, so what a tool shows is what the module writes.
#ifndef ZENDRA_RUNTIME_HPP
#define ZENDRA_RUNTIME_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendra::runtime {

// A civil date: year (any), month 1 to 12, day of month 1 to 31.
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
  friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

// True when (YEAR, MONTH, DAY) names a real date: month 1 to 12 and day 1 to
// the month's last day (29 February only in leap years).
bool is_valid_date(std::int64_t year, unsigned month, unsigned day) noexcept;

// The day number of a valid civil date (year within +-10^16).
std::int64_t day_number(std::int64_t year, unsigned month, unsigned day) noexcept;

// The civil date of any day number.
CivilDate civil_date(std::int64_t day_number) noexcept;

// REAL as a whole number: truncated toward zero, NaN 0, saturated.
std::int32_t to_whole(double real) noexcept;

// The number that TEXT reads as.
double text_to_number(std::string_view text) noexcept;

// The most characters write_real and write_date write.
inline constexpr std::size_t kRealTextMax = 32;
inline constexpr std::size_t kDateTextMax = 32;

// Writes REAL (or the date of DAY_NUMBER) at OUT, which has room for the
// most characters above; returns one past the last character written.
char* write_real(char* out, double real) noexcept;
char* write_date(char* out, std::int64_t day_number) noexcept;

// ---- the host records' field forms (zendra/host.h) ----------------------------
// A real is 8 bytes and a whole number 4, both little-endian; a date is the
// day of month, the month and the 16-bit little-endian year, and reads as day
// number 0 when its bytes form no date.

// The value the field at FIELD holds.
double read_real_field(const unsigned char* field) noexcept;
std::int32_t read_whole_field(const unsigned char* field) noexcept;
std::int32_t read_date_field(const unsigned char* field) noexcept;

// Stores VALUE into the field at FIELD; a day number below 1, or past year
// 65535, stores four zero bytes.
void store_real_field(unsigned char* field, double value) noexcept;
void store_whole_field(unsigned char* field, std::int32_t value) noexcept;
void store_date_field(unsigned char* field, std::int64_t day_number) noexcept;

}  // namespace zendra::runtime

#endif
