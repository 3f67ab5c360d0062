// Text forms of reals, whole numbers and dates, written with std::to_chars
// (no locale, no allocation).
//
// A real takes the general form with 15 significant digits, the same text as
// printf("%.15g"); negative zero is written "0" and every NaN "nan", whatever
// its sign or payload. A real whose 15 digits give it back exactly (whole
// numbers, amounts, rates) is written from them without the costly
// fixed-precision conversion. A date is dd.mm.yyyy, the year zero-padded to four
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

// Powers of ten, each exactly a double.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Writes REAL at OUT as "%.15g" does when its 15-digit rounding gives back
// REAL exactly; returns one past its end, or nullptr when it does not (or
// REAL is out of this path's range) and only the 15-digit rounding will do.
//
// The digits are found as a whole number M of at most 15 digits with
// M / 10^SCALE == REAL, where both are exact doubles and the division is
// correctly rounded: then M * 10^-SCALE is a decimal that rounds to REAL. REAL
// lies within half a unit in its last place of it, which for a normal double
// is less than half a unit of the 15th digit, so M * 10^-SCALE is the 15-digit
// rounding itself, and M's trailing zeros are the ones "%g" drops. A value
// with more digits than that fails the test at once. Amounts with cents and
// rates pass; interest fractions, which need all 17 digits, do not.
char* put_exact_fifteen(char* out, double real) noexcept {
  const double magnitude = std::fabs(real);
  if (!(magnitude >= 1e-8 && magnitude < 1e15)) return nullptr;
  // The decimal exponent, estimated from the binary one: order matters, the
  // estimate may be one low and is then raised. A wrong estimate costs only
  // the fast path, never the text.
  int exponent = static_cast<int>(std::floor(std::ilogb(magnitude) * 0.30102999566398120));
  const int next = exponent + 1;  // -8 to 15 in this range
  if (next >= 0 ? magnitude >= kPowersOfTen[next] : magnitude * kPowersOfTen[-next] >= 1.0) ++exponent;
  const int scale = 14 - exponent;  // 10^scale takes REAL to 15 digits before the point
  if (scale < 0 || scale > 22) return nullptr;
  const double scaled = std::nearbyint(magnitude * kPowersOfTen[scale]);
  if (scaled >= 1e15 || scaled / kPowersOfTen[scale] != magnitude) return nullptr;

  char digits[kWholeTextMax];
  char* digits_end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(scaled)).ptr;
  int after_point = scale;  // how many of DIGITS lie after the point
  while (after_point > 0 && digits_end[-1] == '0') {
    --digits_end;
    --after_point;
  }
  const auto count = static_cast<int>(digits_end - digits);
  const int decimal_exponent = count - 1 - after_point;  // of the first digit

  if (real < 0) *out++ = '-';
  if (decimal_exponent < -4) {
    // The exponent form: d.ddd, then "e-" and at least two digits (at most 22 here).
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      out = put(out, digits + 1, static_cast<std::size_t>(count - 1));
    }
    *out++ = 'e';
    *out++ = '-';
    *out++ = static_cast<char>('0' + -decimal_exponent / 10);
    *out++ = static_cast<char>('0' + -decimal_exponent % 10);
    return out;
  }
  if (decimal_exponent < 0) {
    out = put(out, "0.0000", static_cast<std::size_t>(1 - decimal_exponent));  // "0." and the zeros before the digits
    return put(out, digits, static_cast<std::size_t>(count));
  }
  const auto before_point = static_cast<std::size_t>(count - after_point);
  out = put(out, digits, before_point);
  if (after_point == 0) return out;
  *out++ = '.';
  return put(out, digits + before_point, static_cast<std::size_t>(after_point));
}

}  // namespace

char* write_real(char* out, double real) noexcept {
  if (std::isnan(real)) return put(out, "nan", 3);
  if (real == 0.0) return put(out, "0", 1);  // negative zero too
  // A whole value below 1e15 has at most 15 digits, which "%.15g" shows as
  // they are: the integer form, without the costly fixed-precision path.
  if (std::fabs(real) < 1e15 && real == std::trunc(real)) return write_whole(out, static_cast<std::int64_t>(real));
  // Order matters: the exact 15 digits first, the fixed-precision path only
  // when they do not give the value back.
  if (char* end = put_exact_fifteen(out, real)) return end;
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
