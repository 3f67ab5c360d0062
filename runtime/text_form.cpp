// SPDX-License-Identifier: Apache-2.0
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

#include <bit>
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

// Powers of ten that fit 64 bits unsigned, 10^0 to 10^19.
constexpr std::uint64_t kPowersOfTenWhole[20] = {1u,
                                                 10u,
                                                 100u,
                                                 1000u,
                                                 10000u,
                                                 100000u,
                                                 1000000u,
                                                 10000000u,
                                                 100000000u,
                                                 1000000000u,
                                                 10000000000u,
                                                 100000000000u,
                                                 1000000000000u,
                                                 10000000000000u,
                                                 100000000000000u,
                                                 1000000000000000u,
                                                 10000000000000000u,
                                                 100000000000000000u,
                                                 1000000000000000000u,
                                                 10000000000000000000u};

// The number of decimal digits of N (1 for 0): from its bit length, by the
// estimate log10(2) ~ 1233 / 4096, one low at most and then raised.
// N | 1 has the digit count of N (an even N is never one below a power of ten)
// and gives 0 one digit.
[[gnu::always_inline]] inline int digit_count(std::uint64_t n) noexcept {
  n |= 1u;
  const int bits = 64 - std::countl_zero(n);
  const int estimate = (bits * 1233) >> 12;  // 0 to 19
  return estimate + 1 - (n < kPowersOfTenWhole[estimate] ? 1 : 0);
}

// Writes N's decimal digits at OUT, at least WIDTH of them (zeros in front);
// returns one past the last. Two digits at a time from the end, from a table
// of the pairs 00 to 99.
[[gnu::always_inline]] inline char* put_digits(char* out, std::uint64_t n, int width = 1) noexcept {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const int count = digit_count(n);
  while (count < width) {
    *out++ = '0';
    --width;
  }
  char* const end = out + count;
  char* p = end;
  // Most values fit 32 bits, whose divisions by 100 are cheaper.
  while (n > 0xFFFFFFFFu) {
    const auto pair = static_cast<std::size_t>(n % 100) * 2;
    n /= 100;
    p -= 2;
    p[0] = kPairs[pair];
    p[1] = kPairs[pair + 1];
  }
  auto small = static_cast<std::uint32_t>(n);
  while (small >= 100) {
    const auto pair = static_cast<std::size_t>(small % 100) * 2;
    small /= 100;
    p -= 2;
    p[0] = kPairs[pair];
    p[1] = kPairs[pair + 1];
  }
  if (small >= 10) {
    const auto pair = static_cast<std::size_t>(small) * 2;
    p[-2] = kPairs[pair];
    p[-1] = kPairs[pair + 1];
  } else {
    p[-1] = static_cast<char>('0' + small);
  }
  return end;
}

// Writes VALUE at OUT, "-" first when negative; returns one past its end.
[[gnu::always_inline]] inline char* put_signed(char* out, std::int64_t value, int width = 1) noexcept {
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;  // the magnitude of the least value too
  }
  return put_digits(out, magnitude, width);
}

// Writes VALUE at OUT with at least WIDTH digits, zeros in front; returns one
// past its end. A negative value keeps its sign before the digits.
char* put_padded(char* out, std::int64_t value, int width) noexcept { return put_signed(out, value, width); }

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
[[gnu::noinline]] char* put_fifteen(char* out, double real) noexcept {
  const double magnitude = std::fabs(real);
  if (!(magnitude >= 1e-8 && magnitude < 1e15)) return nullptr;
  // The decimal exponent, estimated from the binary one: order matters, the
  // estimate may be one low and is then raised. A wrong estimate gives M the
  // wrong number of digits, and the other path is taken.
  // The binary exponent from the bits (MAGNITUDE is a normal number here),
  // times log10(2) as 1233 / 4096, floored by the arithmetic shift: the same
  // as floor(ilogb(MAGNITUDE) * log10(2)) for every exponent of this range.
  const int binary_exponent = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7FF) - 1023;
  int exponent = (binary_exponent * 1233) >> 12;
  const int next = exponent + 1;  // -8 to 15 in this range
  if (next >= 0 ? magnitude >= kPowersOfTen[next] : magnitude * kPowersOfTen[-next] >= 1.0) ++exponent;
  int scale = 14 - exponent;  // 10^scale takes REAL to 15 digits before the point
  if (scale < 0 || scale > 22) return nullptr;
  const double product = magnitude * kPowersOfTen[scale];
  const double error = std::fma(magnitude, kPowersOfTen[scale], -product);
  // To even on a tie: PRODUCT lies below 2^52, where adding 2^52 leaves no
  // bits after the point and the sum rounds as the current rounding mode
  // does (to nearest, even on a tie), with no library call.
  double scaled = (product + 0x1p52) - 0x1p52;
  const double from_whole = product - scaled;  // exact: the two are within one of each other
  if (from_whole == 0.5 && error > 0) scaled += 1;
  if (from_whole == -0.5 && error < 0) scaled -= 1;
  if (scaled < 1e14 || scaled > 1e15 || (scaled == 1e15 && scale == 0)) return nullptr;  // 1e15 takes "e+15"
  if (scaled == 1e15) {  // rounded up to the next power of ten: one digit fewer after the point
    scaled = 1e14;
    --scale;
  }

  // M's trailing zeros after the point are dropped before its digits are
  // written: eight at a time while they go, then four, two and one, each at
  // most once (fewer than eight remain, so this drops them all).
  auto whole = static_cast<std::uint64_t>(scaled);
  int after_point = scale;  // how many of M's digits lie after the point
  while (after_point >= 8 && whole % 100000000u == 0) {
    whole /= 100000000u;
    after_point -= 8;
  }
  if (after_point >= 4 && whole % 10000u == 0) {
    whole /= 10000u;
    after_point -= 4;
  }
  if (after_point >= 2 && whole % 100u == 0) {
    whole /= 100u;
    after_point -= 2;
  }
  if (after_point >= 1 && whole % 10u == 0) {
    whole /= 10u;
    after_point -= 1;
  }
  char digits[kWholeTextMax];
  char* const digits_end = put_digits(digits, whole);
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
  // A whole value below 1e15 has at most 15 digits, which "%.15g" shows as
  // they are: the integer form, without the costly fixed-precision path.
  // Zero of either sign is such a value and shows "0". Order matters: most
  // reals of a trace are whole, so they are told first; NaN fails the range
  // test and is told next.
  if (std::fabs(real) < 1e15) {
    const auto whole = static_cast<std::int64_t>(real);  // truncated; exact when REAL is whole
    if (static_cast<double>(whole) == real) return put_signed(out, whole);
  } else if (std::isnan(real)) {
    return put(out, "nan", 3);
  }
  // Order matters: the 15 digits found here first, the fixed-precision path
  // only for the values out of this path's range.
  if (char* end = put_fifteen(out, real)) return end;
  const auto written = std::to_chars(out, out + kRealTextMax, real, std::chars_format::general, 15);
  return written.ec == std::errc{} ? written.ptr : out;  // 32 characters always suffice
}

char* write_whole(char* out, std::int64_t whole) noexcept {
  return put_signed(out, whole);  // 20 characters hold any 64-bit value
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
