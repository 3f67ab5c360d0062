// SPDX-License-Identifier: Apache-2.0
// Texts of dates, reals and names.
#include "workbench/text/values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "zendra/runtime.hpp"

namespace zendra::workbench {

std::string shell_word(std::string_view word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789-_./=:,+@%") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool is_utc_time(std::string_view text) {
  if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z') return false;
  for (const std::size_t i : {11, 12, 14, 15, 17, 18}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto two = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  return parse_iso_date(text.substr(0, 10)).has_value() && two(11) < 24 && two(14) < 60 && two(17) < 60;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}
namespace {

// The number of the DIGITS decimal digits at TEXT[AT], or -1 when one is not a digit.
int digits_at(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> parse_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int year = digits_at(text, 0, 4);
  const int month = digits_at(text, 5, 2);
  const int day = digits_at(text, 8, 2);
  if (year < 1 || month < 0 || day < 0) return std::nullopt;
  if (!runtime::is_valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) return std::nullopt;
  return static_cast<std::int32_t>(runtime::day_number(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

std::string iso_date(std::int64_t day_number) {
  if (day_number < 1) return {};
  const runtime::CivilDate date = runtime::civil_date(day_number);
  if (date.year <= 9999) {
    // The usual four-digit year, digit by digit: a run writes dates by the million.
    std::string text(10, '-');
    const auto digits = [&](std::size_t at, std::size_t count, std::int64_t value) {
      for (std::size_t i = count; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    digits(0, 4, date.year);
    digits(5, 2, date.month);
    digits(8, 2, date.day);
    return text;
  }
  char text[32];
  const int n =
      std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
  return {text, static_cast<std::size_t>(n)};
}

std::string host_date(std::int64_t day_number) {
  char text[runtime::kDateTextMax];
  return {text, runtime::write_date(text, day_number)};
}

std::string display_date(std::int64_t day_number) { return iso_date(day_number); }

std::string display_date(std::string_view host_text) {
  if (host_text.size() != 10 || host_text[2] != '.' || host_text[5] != '.') return std::string(host_text);
  const int day = digits_at(host_text, 0, 2);
  const int month = digits_at(host_text, 3, 2);
  const int year = digits_at(host_text, 6, 4);
  if (year < 1 || month < 0 || day < 0 ||
      !runtime::is_valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) {
    return std::string(host_text);
  }
  return iso_date(runtime::day_number(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

std::string exact_real(double value) {
  std::string out;
  append_exact_real(out, value);
  return out;
}

std::string host_real(double value) {
  std::string out;
  append_host_real(out, value);
  return out;
}

namespace {

// The powers of ten to 10^9, each a real exactly: the places an amount of
// a few places may have.
constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Appends D, VALUE's short decimal, as the shortest text of VALUE is
// written: plain ("1200", "0.0012", "16.35") or with an exponent ("1e+06",
// "1.2e-05"), whichever is shorter, plain when both are as long.
void append_short(std::string& out, double value, const ShortDecimal& d) {
  char digits[24];
  const auto count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, d.whole < 0 ? -d.whole : d.whole).ptr - digits);
  int significant = count;  // without the zeros that end a whole number
  while (significant > 1 && digits[significant - 1] == '0') --significant;
  const int exponent = count - 1 - d.places;                              // of the first digit
  const int with_exponent = significant + (significant > 1 ? 1 : 0) + 4;  // d[.ddd]e+XX, |exponent| < 100
  const int plain = exponent < 0 ? 2 + d.places : count + (d.places > 0 ? 1 : 0);
  char text[48];
  char* at = text;
  if (std::signbit(value)) *at++ = '-';
  const auto put = [&at](const char* from, int size) {
    for (int i = 0; i < size; ++i) *at++ = from[i];
  };
  if (plain <= with_exponent && exponent < 0) {
    *at++ = '0';
    *at++ = '.';
    for (int i = count; i < d.places; ++i) *at++ = '0';
    put(digits, count);
  } else if (plain <= with_exponent) {
    put(digits, count - d.places);
    if (d.places > 0) {
      *at++ = '.';
      put(digits + count - d.places, d.places);
    }
  } else {
    *at++ = digits[0];
    if (significant > 1) {
      *at++ = '.';
      put(digits + 1, significant - 1);
    }
    const int size = exponent < 0 ? -exponent : exponent;
    *at++ = 'e';
    *at++ = exponent < 0 ? '-' : '+';
    *at++ = static_cast<char>('0' + size / 10);
    *at++ = static_cast<char>('0' + size % 10);
  }
  out.append(text, static_cast<std::size_t>(at - text));
}

}  // namespace

std::optional<ShortDecimal> short_decimal(double value) {
  // The reals that read back as VALUE span less than 10^-(PLACES + 1) at
  // these sizes, so no decimal of PLACES or more places but this one lies
  // among them: the fewest places that read back give the shortest decimal.
  for (int places = 0; places < static_cast<int>(std::size(kTens)); ++places) {
    const double scaled = value * kTens[places];
    if (!(std::fabs(scaled) < 1e14)) return std::nullopt;
    // Near enough to round: the division below says whether it is the one.
    const auto whole = static_cast<std::int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    // Both exact, so the division rounds once, as reading the decimal would.
    if (static_cast<double>(whole) / kTens[places] == value) return ShortDecimal{whole, places};
  }
  return std::nullopt;
}

void append_exact_real(std::string& out, double value) {
  // An amount of a few places, the most of them, is written from its short
  // decimal; any other by the general shortest form.
  if (const auto d = short_decimal(value)) {
    append_short(out, value, *d);
    return;
  }
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

std::string plain_real(double value) {
  std::string out;
  append_plain_real(out, value);
  return out;
}

void append_plain_real(std::string& out, double value) {
  char text[64];
  const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  const std::string_view shortest(text, static_cast<std::size_t>(end - text));
  const std::size_t e = shortest.find('e');
  if (e == std::string_view::npos) {  // already plain, or inf/nan
    out.append(shortest);
    return;
  }
  // [-]D[.DDD]e(+|-)XX: the digits, with the point EXPONENT places right of
  // the first one.
  std::string_view mantissa = shortest.substr(0, e);
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const char* from = shortest.data() + e + 1;
  if (*from == '+') ++from;
  std::from_chars(from, shortest.data() + shortest.size(), exponent);
  const long point = 1L + exponent;  // digits before the point
  const auto count = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

void append_host_real(std::string& out, double value) {
  char text[runtime::kRealTextMax];
  out.append(text, runtime::write_real(text, value));
}

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  append_for_terminal(out, text, true);
  out += '"';
  return out;
}

std::string name_of(std::string_view text) {
  bool plain = !text.empty() && text.find_first_of(" \"\\") == std::string_view::npos;
  if (plain) {
    std::string shown;
    append_for_terminal(shown, text, false);
    plain = shown == text;
  }
  return plain ? std::string(text) : in_quotes(text);
}

}  // namespace zendra::workbench
