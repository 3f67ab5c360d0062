// SPDX-License-Identifier: Apache-2.0
// Amounts rounded for display: exact decimal expansions, added digit by
// digit, rounded once.
#include "workbench/output/money.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// A finite decimal number: a sign, the digits before the point and after.
struct Decimal {
  bool negative = false;
  std::string whole = "0";  // no leading zeros but a lone "0"
  std::string fraction;     // as many digits as the value has
};

// The exact decimal value of the finite double VALUE.
Decimal exact_decimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  // A double m x 2^e with |m| < 2^53 has at most 53 - e digits after the point.
  int exponent = 0;
  std::frexp(value, &exponent);
  // The digits below 10^-1100 of a subnormal are left out: they never
  // reach the places shown.
  const int digits = std::clamp(53 - exponent, 0, 1100);
  std::array<char, 1500> buffer{};  // 309 digits, the point, 1100 digits
  const int size = std::snprintf(buffer.data(), buffer.size(), "%.*f", digits, std::fabs(value));
  std::string text(buffer.data(), static_cast<std::size_t>(std::max(size, 0)));
  const std::size_t point = text.find('.');
  d.whole = text.substr(0, point);
  if (point != std::string::npos) d.fraction = text.substr(point + 1);
  return d;
}

// The digits of D's magnitude, WHOLE digits before the point and FRACTION
// after, padded with zeros.
std::string aligned(const Decimal& d, std::size_t whole, std::size_t fraction) {
  std::string digits(whole - d.whole.size(), '0');
  digits += d.whole;
  digits += d.fraction;
  digits.append(fraction - d.fraction.size(), '0');
  return digits;
}

// A + B or A - B of two digit strings of one length (A >= B for the
// difference).
std::string add_digits(const std::string& a, const std::string& b, bool subtract) {
  std::string out(a.size(), '0');
  int carry = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    int digit = (a[i] - '0') + (subtract ? -(b[i] - '0') : (b[i] - '0')) + carry;
    carry = 0;
    if (digit < 0) {
      digit += 10;
      carry = -1;
    } else if (digit > 9) {
      digit -= 10;
      carry = 1;
    }
    out[i] = static_cast<char>('0' + digit);
  }
  return out;
}

// The exact sum of A and B.
Decimal plus(const Decimal& a, const Decimal& b) {
  const std::size_t whole = std::max(a.whole.size(), b.whole.size()) + 1;
  const std::size_t fraction = std::max(a.fraction.size(), b.fraction.size());
  const std::string x = aligned(a, whole, fraction);
  const std::string y = aligned(b, whole, fraction);
  Decimal sum;
  std::string digits;
  if (a.negative == b.negative) {
    sum.negative = a.negative;
    digits = add_digits(x, y, false);
  } else if (x >= y) {
    sum.negative = a.negative;
    digits = add_digits(x, y, true);
  } else {
    sum.negative = b.negative;
    digits = add_digits(y, x, true);
  }
  sum.whole = digits.substr(0, whole);
  sum.fraction = digits.substr(whole);
  const std::size_t first = sum.whole.find_first_not_of('0');
  sum.whole = first == std::string::npos ? "0" : sum.whole.substr(first);
  return sum;
}

// D rounded to DECIMALS places, a half away from zero, as text.
std::string rounded(Decimal d, int decimals) {
  const auto places = static_cast<std::size_t>(decimals);
  const bool up = d.fraction.size() > places && d.fraction[places] >= '5';
  d.fraction.resize(places, '0');
  std::string digits = "0" + d.whole + d.fraction;  // room for a carry
  if (up) {
    std::size_t i = digits.size();
    while (i-- > 0) {
      if (digits[i] == '9') {
        digits[i] = '0';
        continue;
      }
      ++digits[i];
      break;
    }
  }
  std::string whole = digits.substr(0, digits.size() - places);
  const std::size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  const std::string fraction = digits.substr(digits.size() - places);
  const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string text = d.negative && !zero ? "-" : "";
  text += whole;
  if (places > 0) text += "." + fraction;
  return text;
}

// VALUE rounded to DECIMALS places as rounded(exact_decimal(VALUE)) rounds
// it, in whole numbers: VALUE is m x 2^-k with m < 2^53, so VALUE x 10^DECIMALS
// is m x 10^DECIMALS (below 2^120) shifted right by k, and the bit shifted
// out last says whether the rest is a half or more. Nothing when VALUE is
// a whole number of 2^53 or more (k would be negative).
std::optional<std::string> rounded_by_shifts(double value, int decimals) {
  __extension__ using Wide = unsigned __int128;  // m x 10^20 needs 120 bits
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  const int shift = 53 - exponent;  // k
  if (shift <= 0 || decimals < 0 || decimals > kMaxDecimals) return std::nullopt;
  Wide scaled = static_cast<Wide>(static_cast<std::uint64_t>(std::ldexp(fraction, 53)));
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  Wide units = 0;  // VALUE x 10^DECIMALS, rounded a half away from zero
  if (shift < 128) units = (scaled >> shift) + ((scaled >> (shift - 1)) & 1);
  const auto places = static_cast<std::size_t>(decimals);
  std::string digits;
  for (; units > 0 || digits.size() <= places; units /= 10) digits.push_back(static_cast<char>('0' + units % 10));
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string text = std::signbit(value) && !zero ? "-" : "";
  text.append(digits.rbegin(), digits.rend() - static_cast<std::ptrdiff_t>(places));
  if (places > 0) text.append(".").append(digits.rend() - static_cast<std::ptrdiff_t>(places), digits.rend());
  return text;
}

// VALUE to DECIMALS places when its shortest decimal has no more places than
// that (short_decimal) and it has fewer than 10^15 units of the last place:
// then the exact value lies within a quarter of such a unit of that
// decimal, which it rounds to, so the decimal's digits and zeros after them
// are the text. Nothing for any other value, or more than 9 decimals.
std::optional<std::string> padded(double value, int decimals) {
  static constexpr std::int64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  if (decimals < 0 || decimals > 9) return std::nullopt;
  const auto d = short_decimal(value);
  std::int64_t units = 0;  // |VALUE| x 10^DECIMALS
  if (!d || d->places > decimals ||
      __builtin_mul_overflow(d->whole < 0 ? -d->whole : d->whole, kTens[decimals - d->places], &units) ||
      units >= 1000000000000000) {
    return std::nullopt;
  }
  char text[48];
  char* at = text;
  if (d->whole < 0) *at++ = '-';  // a short decimal of 0 is 0 (-0 has no sign here)
  at = std::to_chars(at, text + sizeof text, units / kTens[decimals]).ptr;
  if (decimals > 0) {
    *at++ = '.';
    std::int64_t fraction = units % kTens[decimals];
    for (int i = decimals; i-- > 0; fraction /= 10) at[i] = static_cast<char>('0' + fraction % 10);
    at += decimals;
  }
  return std::string(text, at);
}

// The text of a value that is not finite.
std::string not_finite(double value) {
  if (std::isnan(value)) return "nan";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string money_text(double value, int decimals) {
  if (!std::isfinite(value)) return not_finite(value);
  if (auto text = padded(value, decimals)) return std::move(*text);  // amounts of a few places, the most
  if (auto text = rounded_by_shifts(value, decimals)) return std::move(*text);
  return rounded(exact_decimal(value), decimals);
}

std::string money_text(const ExactSum& sum, int decimals) {
  if (sum.special()) return not_finite(sum.value());
  Decimal total;
  for (const double partial : sum.partials()) total = plus(total, exact_decimal(partial));
  return rounded(total, decimals);
}

}  // namespace zendra::workbench
