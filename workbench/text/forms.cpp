// SPDX-License-Identifier: Apache-2.0
// Numbers and dates in a clerk's declared forms.
#include "workbench/text/forms.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// Reads dates and numbers written in a declared form, and gives the words that show each form to a
// user. The date and number parsers take a view apart from the front: digit_run measures the
// digits, the parts and marks are cut off, and text left over at the end makes the input no value.
// Dates are then rewritten as YYYY-MM-DD and numbers as digits with a point, so one conversion
// serves each kind.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of leading digits of TEXT.
std::size_t digit_run(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  return n;
}

// The whole number of one or two digits (WIDE: exactly four) that TEXT
// begins with, removed from it; nothing when there is none.
std::optional<int> take_part(std::string_view& text, bool wide) {
  const std::size_t n = digit_run(text);
  // The whole run of digits is judged, so "123" is refused as a day instead of being read as 12
  // with a 3 left over. A refusal leaves TEXT as it was.
  if (wide ? n != 4 : (n < 1 || n > 2)) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
  text.remove_prefix(n);
  return value;
}

}  // namespace

std::optional<DateForm> date_form_named(std::string_view name) {
  if (name == "%Y-%m-%d") return DateForm::kIso;
  if (name == "%d/%m/%Y") return DateForm::kDayMonthSlash;
  if (name == "%m/%d/%Y") return DateForm::kMonthDaySlash;
  if (name == "%d.%m.%Y") return DateForm::kDayMonthDot;
  return std::nullopt;
}

std::string date_form_text(DateForm form) {
  switch (form) {
    case DateForm::kIso: break;
    case DateForm::kDayMonthSlash: return "dd/mm/yyyy (or YYYY-MM-DD)";
    case DateForm::kMonthDaySlash: return "mm/dd/yyyy (or YYYY-MM-DD)";
    case DateForm::kDayMonthDot: return "dd.mm.yyyy (or YYYY-MM-DD)";
  }
  return "YYYY-MM-DD";
}

std::optional<std::int32_t> parse_form_date(std::string_view text, DateForm form) {
  // A "-" at index 4 marks the ISO form whatever FORM is; the size is tested first, so text[4] is
  // in range.
  if (form == DateForm::kIso || (text.size() == 10 && text[4] == '-')) return parse_iso_date(text);
  const char separator = form == DateForm::kDayMonthDot ? '.' : '/';
  std::string_view rest = text;
  const auto first = take_part(rest, false);
  if (!first || rest.empty() || rest.front() != separator) return std::nullopt;
  rest.remove_prefix(1);
  const auto second = take_part(rest, false);
  if (!second || rest.empty() || rest.front() != separator) return std::nullopt;
  rest.remove_prefix(1);
  const auto year = take_part(rest, true);
  if (!year || !rest.empty()) return std::nullopt;
  const int day = form == DateForm::kMonthDaySlash ? *second : *first;
  const int month = form == DateForm::kMonthDaySlash ? *first : *second;
  char iso[16];
  // The parts have at most four, two and two digits, so the text fits. Their ranges are not
  // checked above: 31/2/2026 becomes 2026-02-31, for parse_iso_date to judge.
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", *year, month, day);
  return parse_iso_date(iso);
}

std::optional<double> parse_form_number(std::string_view text, char decimal) {
  const char grouping = decimal == ',' ? '.' : ',';
  std::string plain;  // the number with a decimal point and no grouping
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '-') {
    plain += '-';
    rest.remove_prefix(1);
  }
  const std::size_t lead = digit_run(rest);
  if (lead == 0) return std::nullopt;
  plain.append(rest.substr(0, lead));
  rest.remove_prefix(lead);
  if (!rest.empty() && rest.front() == grouping) {
    // The first group has one to three digits: "1234,567" is refused, though "1234567" without
    // marks is read.
    if (lead > 3) return std::nullopt;
    while (!rest.empty() && rest.front() == grouping) {
      rest.remove_prefix(1);
      // "1,234,567" passes here twice and leaves 1234567 in plain; "1,23" and "1,2345" are
      // refused.
      if (digit_run(rest) != 3) return std::nullopt;
      plain.append(rest.substr(0, 3));
      rest.remove_prefix(3);
    }
  }
  if (!rest.empty() && rest.front() == decimal) {
    rest.remove_prefix(1);
    const std::size_t fraction = digit_run(rest);
    if (fraction == 0) return std::nullopt;
    plain += '.';
    plain.append(rest.substr(0, fraction));
    rest.remove_prefix(fraction);
  }
  if (!rest.empty()) return std::nullopt;
  double value = 0;
  // from_chars ignores the locale and expects a point, hence the rewriting. A number too large for
  // a double comes back as an error.
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_form_whole(std::string_view text) {
  const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
  const std::size_t digits = digit_run(text.substr(sign));
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the conversion below cannot
  // overflow and its result needs no check.
  if (digits == 0 || digits > 18 || sign + digits != text.size()) return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string number_form_text(char decimal) { return decimal == ',' ? "1.234,56" : "1,234.56"; }

}  // namespace zendra::workbench
