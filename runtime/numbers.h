// SPDX-License-Identifier: Apache-2.0
// Conversions between the host's number kinds.
//
// A whole number is a signed 32-bit integer; a real is an IEEE double. A real
// goes to a whole number by truncating toward zero, NaN gives 0 and anything
// beyond the 32-bit range the nearest limit, so no input is undefined.
//
// A text reads as a number by its longest leading part that forms one: leading
// spaces skipped, an optional sign, digits with an optional fraction ("1.9",
// ".5") and an optional exponent ("1e3"). A text with no such part (empty,
// letters, "inf", "nan", hex) reads 0; one too large for a real reads as an
// infinity of its sign, one too small as 0.
#ifndef ZENDRA_RUNTIME_NUMBERS_H
#define ZENDRA_RUNTIME_NUMBERS_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zendra::rt {

// REAL as a whole number: truncated toward zero, NaN 0, saturated at the limits.
constexpr std::int32_t to_whole(double real) noexcept {
  if (!(real == real)) return 0;  // NaN
  if (real >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (real <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(real);
}

// The number that TEXT reads as.
double text_to_number(std::string_view text) noexcept;

namespace detail {

// The number that TEXT reads as, always by the full scan and the correctly
// rounded conversion; text_to_number takes a short cut for plain whole
// digits. Public for the tests that prove the short cut exact.
double text_to_number_by_scan(std::string_view text) noexcept;

}  // namespace detail

}  // namespace zendra::rt

#endif
