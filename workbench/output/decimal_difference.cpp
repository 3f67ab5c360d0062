// SPDX-License-Identifier: Apache-2.0
// The exact difference of two shortest decimals: both brought to the smaller
// of their exponents, the smaller magnitude taken from the larger, and the
// result rounded once to a real. An amount of a few places (the most of
// them) is found as a whole number over a power of ten without writing its
// digits; any other is written out and its digits worked on as a string.
#include "workbench/output/decimal_difference.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// A decimal: (-1 if NEGATIVE) x DIGITS x 10^EXPONENT, DIGITS without a
// leading zero unless it is "0".
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// A decimal of few digits: WHOLE x 10^EXPONENT.
struct Scaled {
  std::int64_t whole = 0;
  int exponent = 0;
};

// VALUE's shortest decimal (finite) as a Scaled: its digits, at most 17 of
// them, fit a whole number.
Scaled shortest_scaled(double value) {
  char text[64];
  const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  // The form is [-]d[.ddd]e(+|-)dd.
  const char* at = text;
  const bool negative = *at == '-';
  if (negative) ++at;
  std::int64_t n = 0;
  int written = 0;  // digits after the point
  bool after_point = false;
  for (; at < end && *at != 'e'; ++at) {
    if (*at == '.') {
      after_point = true;
      continue;
    }
    n = n * 10 + (*at - '0');
    written += after_point ? 1 : 0;
  }
  int exponent = 0;
  if (at < end && at[1] == '+') ++at;
  std::from_chars(at + 1, end, exponent);  // the text is not terminated: read to its end only
  return {negative ? -n : n, exponent - written};
}

// VALUE's shortest decimal that reads back as VALUE (finite), its digits as
// text.
Decimal shortest(double value) {
  const Scaled s = shortest_scaled(value);
  const std::uint64_t magnitude =
      s.whole < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(s.whole) : static_cast<std::uint64_t>(s.whole);
  return {std::signbit(value), std::to_string(magnitude), s.exponent};
}

// DIGITS with COUNT zeros appended.
std::string shifted(const std::string& digits, int count) { return digits + std::string(count, '0'); }

// -1, 0 or 1 as the digit string A (no leading zeros, or "0") is below,
// equal to or above B, both of the same exponent.
int compare_digits(const std::string& a, const std::string& b) {
  const std::size_t sa = a.find_first_not_of('0'), sb = b.find_first_not_of('0');
  const std::size_t la = sa == std::string::npos ? 0 : a.size() - sa;
  const std::size_t lb = sb == std::string::npos ? 0 : b.size() - sb;
  if (la != lb) return la < lb ? -1 : 1;
  const int c = la == 0 ? 0 : a.compare(sa, la, b, sb, lb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A less B, digit strings of one exponent with A not below B.
std::string subtract_digits(const std::string& a, const std::string& b) {
  std::string out(a.size(), '0');
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t ia = a.size() - 1 - i;
    int d = a[ia] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += 10;
    out[ia] = static_cast<char>('0' + d);
  }
  return out;
}

// A plus B, digit strings of one exponent.
std::string add_digits(const std::string& a, const std::string& b) {
  const std::size_t n = std::max(a.size(), b.size());
  std::string out(n + 1, '0');
  int carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int d =
        (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) + (i < b.size() ? b[b.size() - 1 - i] - '0' : 0) + carry;
    carry = d / 10;
    out[n - i] = static_cast<char>('0' + d % 10);
  }
  out[0] = static_cast<char>('0' + carry);
  return out;
}

// The powers of ten a real holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// D, a short decimal, as a Scaled.
Scaled scaled(const ShortDecimal& d) { return {d.whole, -d.places}; }

// A less B when both are near in size, as whole numbers of their smaller
// exponent: the difference exact, then one division or multiplication of
// two exact reals, which rounds it once as reading its text would. Nothing
// when the numbers are too far apart or the difference too long for that.
std::optional<double> near_difference(const Scaled& a, const Scaled& b) {
  const int exponent = std::min(a.exponent, b.exponent);
  const int shift_a = a.exponent - exponent, shift_b = b.exponent - exponent;
  if (shift_a > 18 || shift_b > 18 || exponent < -22 || exponent > 22) return std::nullopt;
  static constexpr std::int64_t kTens[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000};
  std::int64_t scaled_a = 0, scaled_b = 0, difference = 0;
  if (__builtin_mul_overflow(a.whole, kTens[shift_a], &scaled_a) ||
      __builtin_mul_overflow(b.whole, kTens[shift_b], &scaled_b) ||
      __builtin_sub_overflow(scaled_a, scaled_b, &difference)) {
    return std::nullopt;
  }
  constexpr std::int64_t kExactWholes = std::int64_t{1} << 53;
  if (difference >= kExactWholes || difference <= -kExactWholes) return std::nullopt;
  const auto whole = static_cast<double>(difference);
  return exponent < 0 ? whole / kExactPowers[-exponent] : whole * kExactPowers[exponent];
}

}  // namespace

double decimal_difference(double to, double from) {
  if (!std::isfinite(to) || !std::isfinite(from)) return to - from;
  if (to == from) return 0;
  // Amounts of a few places, the most of them, need no digits written out.
  if (const auto short_to = short_decimal(to)) {
    if (const auto short_from = short_decimal(from)) {
      if (const auto near = near_difference(scaled(*short_to), scaled(*short_from))) return *near;
    }
  }
  if (const auto near = near_difference(shortest_scaled(to), shortest_scaled(from))) return *near;
  const Decimal a = shortest(to);
  Decimal b = shortest(from);
  b.negative = !b.negative;  // TO + (-FROM)
  const int exponent = std::min(a.exponent, b.exponent);
  const std::string da = shifted(a.digits, a.exponent - exponent);
  const std::string db = shifted(b.digits, b.exponent - exponent);
  std::string digits;
  bool negative = false;
  if (a.negative == b.negative) {
    digits = add_digits(da, db);
    negative = a.negative;
  } else if (compare_digits(da, db) >= 0) {
    digits = subtract_digits(da, db);
    negative = a.negative;
  } else {
    digits = subtract_digits(db, da);
    negative = b.negative;
  }
  const std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range: past the largest real the difference is that infinity.
  if (result.ec == std::errc::result_out_of_range) return to - from;
  return value;
}

}  // namespace zendra::workbench
