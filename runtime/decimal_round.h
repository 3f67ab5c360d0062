// SPDX-License-Identifier: Apache-2.0
// Decimal rounding to whole units.
//
// A real is first taken to its decimal form of 15 significant digits (the
// digits "%.14e" gives) and that decimal value is rounded to the nearest whole
// number, halves away from zero. So 0.145 * 100, held in binary as
// 14.4999999999999982, rounds to 15 (its decimal form is 14.5000000000000),
// 1000.5 to 1001 and -1000.5 to -1001. Values of magnitude 1e15 or more are
// whole already and round their binary value directly; NaN and infinities come
// back unchanged. The result is a real.
#ifndef ZENDRA_RUNTIME_DECIMAL_ROUND_H
#define ZENDRA_RUNTIME_DECIMAL_ROUND_H

namespace zendra::rt {

// REAL rounded decimally to whole units.
double decimal_round(double real) noexcept;

namespace detail {

// REAL rounded decimally to whole units by way of its 15-digit decimal text:
// the plain form of the rule, slow, which decimal_round takes only for values
// within a hair of a half. Public for the tests that prove the fast form exact.
double decimal_round_by_text(double real) noexcept;

}  // namespace detail

}  // namespace zendra::rt

#endif
