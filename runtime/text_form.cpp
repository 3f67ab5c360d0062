// Text forms of reals, whole numbers and dates, written with std::to_chars
// (no locale, no allocation).
//
// A real takes the general form with 15 significant digits, the same text as
// printf("%.15g"); negative zero is written "0" and every NaN "nan", whatever
// its sign or payload. A real from 1e-8 to 1e15 gets its 15 digits from one
// exact scaling by a power of ten, without the costly fixed-precision
// conversion. A date is dd.mm.yyyy, the year zero-padded to four
// digits and longer when it needs more; a day number below 1 writes nothing.
#include "runtime/text_form.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/calendar.h"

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

// Writes REAL at OUT as "%.15g" does; returns one past its end, or nullptr
// when REAL is out of this path's range (below 1e-8 or from 1e15 on) and the
// fixed-precision conversion must do it.
//
// The 15 digits are REAL * 10^SCALE rounded to a whole number M, SCALE
// chosen so that M has 15 digits. The product is a double P and its exact
// rounding error E (a fused multiply-add), so REAL * 10^SCALE is P + E
// exactly. Since E is below half an ulp of P, M (P rounded to whole) is the
// rounding of P + E unless P is exactly halfway between whole numbers: then
// E's sign decides, and with E zero the tie goes to the even M, as the C
// library rounds. M's trailing zeros are the ones "%g" drops.
char* put_fifteen(char* out, double real) noexcept {
  const double magnitude = std::fabs(real);
  if (!(magnitude >= 1e-8 && magnitude < 1e15)) return nullptr;
  // The decimal exponent, estimated from the binary one: order matters, the
  // estimate may be one low and is then raised. A wrong estimate gives M the
  // wrong number of digits, and the other path is taken.
  int exponent = static_cast<int>(std::floor(std::ilogb(magnitude) * 0.30102999566398120));
  const int next = exponent + 1;  // -8 to 15 in this range
  if (next >= 0 ? magnitude >= kPowersOfTen[next] : magnitude * kPowersOfTen[-next] >= 1.0) ++exponent;
  int scale = 14 - exponent;  // 10^scale takes REAL to 15 digits before the point
  if (scale < 0 || scale > 22) return nullptr;
  const double product = magnitude * kPowersOfTen[scale];
  const double error = std::fma(magnitude, kPowersOfTen[scale], -product);
  double scaled = std::nearbyint(product);     // to even on a tie
  const double from_whole = product - scaled;  // exact: the two are within one of each other
  if (from_whole == 0.5 && error > 0) scaled += 1;
  if (from_whole == -0.5 && error < 0) scaled -= 1;
  if (scaled < 1e14 || scaled > 1e15 || (scaled == 1e15 && scale == 0)) return nullptr;  // 1e15 takes "e+15"
  if (scaled == 1e15) {  // rounded up to the next power of ten: one digit fewer after the point
    scaled = 1e14;
    --scale;
  }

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
  // Order matters: the 15 digits found here first, the fixed-precision path
  // only for the values out of this path's range.
  if (char* end = put_fifteen(out, real)) return end;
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
