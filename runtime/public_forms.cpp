// SPDX-License-Identifier: Apache-2.0
// The run-time's dates, numbers and text forms behind zendra/runtime.hpp:
// each function hands over to the run-time's own.
#include <bit>

#include "runtime/byte_order.h"
#include "runtime/calendar.h"
#include "runtime/date_field.h"
#include "runtime/numbers.h"
#include "runtime/text_form.h"
#include "zendra/runtime.hpp"

namespace zendra::runtime {

// Passes each call to the run-time's inner functions, converting only where the types differ, and
// keeps no state between calls. Callers size their text buffers by the public maxima, so these may
// exceed the inner ones but not fall below them, or a writer could run past the buffer.
static_assert(kRealTextMax >= rt::kRealTextMax && kDateTextMax >= rt::kDateTextMax);

bool is_valid_date(std::int64_t year, unsigned month, unsigned day) noexcept {
  return rt::is_valid_date(year, month, day);
}

std::int64_t day_number(std::int64_t year, unsigned month, unsigned day) noexcept {
  return rt::day_number(year, month, day);
}

CivilDate civil_date(std::int64_t day_number) noexcept {
  const rt::CivilDate d = rt::civil_date(day_number);
  // Filled by position, so the order year, month, day must match the public struct.
  return {d.year, d.month, d.day};
}

std::int32_t to_whole(double real) noexcept { return rt::to_whole(real); }

double text_to_number(std::string_view text) noexcept { return rt::text_to_number(text); }

char* write_real(char* out, double real) noexcept { return rt::write_real(out, real); }

// Writes no terminating NUL; the text ends at the returned pointer, which is OUT itself for a day
// number below 1.
char* write_date(char* out, std::int64_t day_number) noexcept { return rt::write_date(out, day_number); }

// The bits are reinterpreted, not converted by value: 0x3FF0000000000000 reads as 1.0.
double read_real_field(const unsigned char* field) noexcept { return std::bit_cast<double>(rt::load_le64(field)); }

std::int32_t read_whole_field(const unsigned char* field) noexcept {
  // The unsigned word becomes two's complement: 0xFFFFFFFF reads as -1.
  return static_cast<std::int32_t>(rt::load_le32(field));
}

std::int32_t read_date_field(const unsigned char* field) noexcept { return rt::read_date(field); }

void store_real_field(unsigned char* field, double value) noexcept {
  rt::store_le64(field, std::bit_cast<std::uint64_t>(value));
}

void store_whole_field(unsigned char* field, std::int32_t value) noexcept {
  rt::store_le32(field, static_cast<std::uint32_t>(value));
}

void store_date_field(unsigned char* field, std::int64_t day_number) noexcept { rt::store_date(field, day_number); }

}  // namespace zendra::runtime
