// SPDX-License-Identifier: Apache-2.0
// Text forms of the host's values, as trace lines show them.
//
//   real          what printf("%.15g") gives, except that negative zero shows
//                 "0" and every NaN "nan" (infinities "inf" and "-inf"):
//                 10000, 0.6, 0.00985626283367556, 1e+15
//   whole number  decimal digits, "-" when negative
//   date ("D6.")  dd.mm.yyyy with leading zeros, the year at least four digits
//                 (05.02.2026); a day number below 1 gives the empty text
//
// Each writer puts its text at OUT, which has room for at least the stated
// number of characters, and returns one past its last character. No
// allocation, no locale.
#ifndef ZENDRA_RUNTIME_TEXT_FORM_H
#define ZENDRA_RUNTIME_TEXT_FORM_H

#include <cstddef>
#include <cstdint>

namespace zendra::rt {

inline constexpr std::size_t kRealTextMax = 32;   // "-1.23456789012345e-308" and the like
inline constexpr std::size_t kWholeTextMax = 20;  // any 64-bit value
inline constexpr std::size_t kDateTextMax = 32;   // dd.mm. and a 64-bit year

char* write_real(char* out, double real) noexcept;
char* write_whole(char* out, std::int64_t whole) noexcept;
char* write_date(char* out, std::int64_t day_number) noexcept;

}  // namespace zendra::rt

#endif
