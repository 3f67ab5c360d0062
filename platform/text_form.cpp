// Text forms of reals, whole numbers and dates, written with std::to_chars
// (no locale, no allocation).
//
// A real takes the general form with 15 significant digits, the same text as
// printf("%.15g"); negative zero is written "0" and every NaN "nan", whatever
// its sign or payload. A date is dd.mm.yyyy, the year zero-padded to four
// digits and longer when it needs more; a day number below 1 writes nothing.
#include "platform/text_form.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/calendar.h"

namespace zendra::rt {

namespace {

// Writes TEXT at OUT; returns one past its end.
char* put(char* out, const char* text, std::size_t size) noexcept {
  std::memcpy(out, text, size);
  return out + size;
}

// Writes VALUE at OUT with at least WIDTH digits, zeros in front; returns one
// past its end. A negative value keeps its sign before the digits.
char* put_padded(char* out, std::int64_t value, int width) noexcept {
  char digits[kWholeTextMax];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const char* first = digits;
  if (value < 0) *out++ = *first++;  // the sign goes before the zeros
  for (auto n = static_cast<int>(end - first); n < width; ++n) *out++ = '0';
  return put(out, first, static_cast<std::size_t>(end - first));
}

}  // namespace

char* write_real(char* out, double real) noexcept {
  if (std::isnan(real)) return put(out, "nan", 3);
  if (real == 0.0) return put(out, "0", 1);  // negative zero too
  // A whole value below 1e15 has at most 15 digits, which "%.15g" shows as
  // they are: the integer form, without the costly fixed-precision path.
  if (std::fabs(real) < 1e15 && real == std::trunc(real)) return write_whole(out, static_cast<std::int64_t>(real));
  const auto written = std::to_chars(out, out + kRealTextMax, real, std::chars_format::general, 15);
  return written.ec == std::errc{} ? written.ptr : out;  // 32 characters always suffice
}

char* write_whole(char* out, std::int64_t whole) noexcept {
  return std::to_chars(out, out + kWholeTextMax, whole).ptr;  // 20 characters hold any 64-bit value
}

char* write_date(char* out, std::int64_t day_number) noexcept {
  if (day_number < 1) return out;
  const CivilDate date = civil_date(day_number);
  out = put_padded(out, date.day, 2);
  *out++ = '.';
  out = put_padded(out, date.month, 2);
  *out++ = '.';
  // Years reach about 2.5e16 at the end of the 64-bit range: 6 + 17 characters.
  return put_padded(out, date.year, 4);
}

}  // namespace zendra::rt
