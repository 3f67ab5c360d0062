// SPDX-License-Identifier: Apache-2.0
// Decimal rounding to whole units, fast and exact.
//
// Let D be REAL taken to 15 significant decimal digits. For |REAL| below 1e15,
// D lies within half a unit of its 15th digit of REAL, and that unit is at
// most |REAL| * 1e-14, so |D - REAL| <= |REAL| * 5e-15. Rounding to a whole
// number only changes at the halves n + 0.5; hence:
//   - REAL farther than |REAL| * 5e-15 from every half: D rounds like REAL,
//     and the plain half-away rounding of REAL is the answer;
//   - REAL below 1e14 and nearer than |REAL| * 5e-16 to a half n + 0.5: that
//     half has at most 15 significant digits, lies on D's digit grid and is
//     within half a grid unit, so D is n + 0.5 itself and rounds away from zero;
//   - in between, and for most values from 1e14 to 1e15, the decimal text
//     decides.
// Both bounds keep a margin of 0.2 % against the rounding of their own
// product. The fraction REAL - trunc(REAL) and its distance to 0.5 are exact
// (the latter by Sterbenz's lemma, in the band where it matters).
#include "runtime/decimal_round.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace zendra::rt {

namespace {

constexpr double kLimit = 1e15;           // from here on, binary rounding
constexpr double kSureHalfBelow = 1e14;   // halves with at most 15 digits
constexpr double kFarFactor = 5.01e-15;   // above 5e-15: D on REAL's side
constexpr double kNearFactor = 4.99e-16;  // below 5e-16: D is the half

// MAGNITUDE (finite, at least 0, below 1e15) rounded by its "%.14e" digits:
// the whole part of the 15-digit decimal, plus one when its first fractional
// digit is 5 or more.
double round_by_digits(double magnitude) noexcept {
  // "d.dddddddddddddde+XX": 15 digits, the letter, a sign, 2 or 3 digits.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14);
  if (written.ec != std::errc{}) return std::round(magnitude);  // cannot happen: 32 characters suffice
  std::int64_t digits = text[0] - '0';
  for (int k = 2; k < 16; ++k) digits = digits * 10 + (text[k] - '0');  // the 15 digits as one number
  int exponent = 0;
  const char* exponent_begin = text + 17 + (text[17] == '+' ? 1 : 0);
  std::from_chars(exponent_begin, written.ptr, exponent);
  // D = digits * 10^(exponent - 14); below 1e15 the exponent is at most 15.
  if (exponent >= 14) return static_cast<double>(exponent == 15 ? digits * 10 : digits);
  if (exponent < -1) return 0.0;  // D below 0.1
  std::int64_t scale = 1;
  for (int k = exponent; k < 14; ++k) scale *= 10;  // 10^(14 - exponent): 10 to 10^15
  const std::int64_t whole = digits / scale;
  const std::int64_t first_fraction_digit = digits % scale / (scale / 10);
  return static_cast<double>(first_fraction_digit >= 5 ? whole + 1 : whole);
}

}  // namespace

double detail::decimal_round_by_text(double real) noexcept {
  const double magnitude = std::fabs(real);
  if (!(magnitude < kLimit)) return std::isfinite(real) ? std::round(real) : real;
  return std::copysign(round_by_digits(magnitude), real);
}

double decimal_round(double real) noexcept {
  const double magnitude = std::fabs(real);
  if (magnitude < kLimit) {  // false for NaN
    const auto whole = static_cast<double>(static_cast<std::int64_t>(magnitude));
    const double to_half = (magnitude - whole) - 0.5;  // exact where it is compared closely
    const double distance = std::fabs(to_half);
    if (distance > magnitude * kFarFactor) return std::copysign(to_half > 0.0 ? whole + 1.0 : whole, real);
    if (distance < magnitude * kNearFactor && magnitude < kSureHalfBelow) return std::copysign(whole + 1.0, real);
    return std::copysign(round_by_digits(magnitude), real);
  }
  // Whole or nearly so: 1e15 to 2^52 can still hold a half. NaN and infinities
  // come back as they are.
  return std::isfinite(real) ? std::round(real) : real;
}

}  // namespace zendra::rt
