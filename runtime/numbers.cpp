// SPDX-License-Identifier: Apache-2.0
// Text to number: the longest leading part of a text that forms a decimal
// number.
//
// The text is scanned by hand (leading spaces, sign, digits, fraction,
// exponent) and only the scanned part goes to std::from_chars, which does the
// correctly rounded conversion. An exponent counts only when at least one digit
// follows its letter and sign: "1e" and "1e+" read as 1. A magnitude beyond
// the range of a real reads as an infinity of its sign and one below the
// smallest real as a zero of its sign; which of the two a range error means is
// decided from the scan, by the decimal position of the first non-zero digit.
#include "runtime/numbers.h"

#include <charconv>
#include <system_error>

namespace zendra::rt {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Exponents are read up to this size; any larger one means the same here.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// What the scan found: the number's characters without the sign, and the
// decimal exponent of its first non-zero digit (10^magnitude <= |value|
// < 10^(magnitude+1)), valid when some digit is not zero.
struct Scan {
  std::size_t begin = 0;
  std::size_t end = 0;  // begin == end: no number
  bool negative = false;
  bool all_zero = true;
  std::int64_t magnitude = 0;
};

// Scans TEXT for its leading number; returns what it found.
Scan scan_number(std::string_view text) noexcept {
  Scan scan;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    scan.negative = text[i] == '-';
    ++i;
  }
  const std::size_t begin = i;
  std::int64_t digits_before_point = 0;  // counted from the first non-zero digit
  std::int64_t zeros_after_point = 0;    // leading fraction zeros, while all digits are zero
  bool any_digit = false;
  for (; i < n && is_digit(text[i]); ++i) {
    any_digit = true;
    if (text[i] != '0') scan.all_zero = false;
    if (!scan.all_zero) ++digits_before_point;
  }
  if (i < n && text[i] == '.') {
    std::size_t j = i + 1;
    for (; j < n && is_digit(text[j]); ++j) {
      any_digit = true;
      if (scan.all_zero) {
        if (text[j] != '0') {
          scan.all_zero = false;
        } else {
          ++zeros_after_point;
        }
      }
    }
    // A point counts only with a digit before or after it ("5." and ".5", not ".").
    if (any_digit) i = j;
  }
  if (!any_digit) return scan;  // no number: begin == end
  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    if (j < n && is_digit(text[j])) {
      for (; j < n && is_digit(text[j]); ++j) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (text[j] - '0');
      }
      if (exponent_negative) exponent = -exponent;
      i = j;
    }
  }
  scan.begin = begin;
  scan.end = i;
  // Digit counts are bounded by the text's size, far below 2^62, and the
  // exponent by its cap, so this sum cannot overflow.
  scan.magnitude = (digits_before_point > 0 ? digits_before_point - 1 : -(zeros_after_point + 1)) + exponent;
  return scan;
}

// The number of a text that holds plain whole digits (after the spaces and
// the sign, at most 15 digits, then the end or a character that neither
// continues a number nor starts a fraction or an exponent), exactly as the
// full reading gives it: such a value is a whole number below 2^53, which a
// real holds exactly. False for any other text, which the full reading takes.
bool plain_whole_number(std::string_view text, double& value) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t begin = i;
  std::int64_t whole = 0;
  for (; i < n && is_digit(text[i]) && i - begin < 15; ++i) whole = whole * 10 + (text[i] - '0');
  if (i == begin) return false;
  if (i < n && (is_digit(text[i]) || text[i] == '.' || text[i] == 'e' || text[i] == 'E')) return false;
  value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
  return true;
}

}  // namespace

double text_to_number(std::string_view text) noexcept {
  // Order matters: the plain whole digits of a switch ("0", "1") first.
  if (double value; plain_whole_number(text, value)) return value;
  return detail::text_to_number_by_scan(text);
}

double detail::text_to_number_by_scan(std::string_view text) noexcept {
  const Scan scan = scan_number(text);
  if (scan.begin == scan.end) return 0.0;
  const char* first = text.data() + scan.begin;
  const char* last = text.data() + scan.end;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = scan.all_zero || scan.magnitude < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc{}) {
    value = 0.0;  // cannot happen for a scanned number; read as no number
  }
  return scan.negative ? -value : value;
}

}  // namespace zendra::rt
