// Texts of dates, reals and names.
#include "workbench/values.h"

#include <charconv>
#include <cstdio>

#include "zendra/runtime.hpp"

namespace zendra::workbench {
namespace {

// The number of the DIGITS decimal digits at TEXT[AT], or -1 when one is not a digit.
int digits_at(std::string_view text, std::size_t at, std::size_t digits) {
  // The caller makes sure that AT + DIGITS lies within TEXT. A sign counts as no digit, so -1
  // cannot be a number read.
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> parse_iso_date(std::string_view text) {
  // The size is tested first, so positions 4 and 7 and every digit read below exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int year = digits_at(text, 0, 4);
  const int month = digits_at(text, 5, 2);
  const int day = digits_at(text, 8, 2);
  // Catches failed fields before the casts to unsigned, and the year 0000 too; a month or day of
  // 00 is left to is_valid_date.
  if (year < 1 || month < 0 || day < 0) return std::nullopt;
  if (!runtime::is_valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) return std::nullopt;
  return static_cast<std::int32_t>(runtime::day_number(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

std::string iso_date(std::int64_t day_number) {
  if (day_number < 1) return {};
  const runtime::CivilDate date = runtime::civil_date(day_number);
  char text[32];
  const int n =
      std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
  return {text, static_cast<std::size_t>(n)};
}

std::string host_date(std::int64_t day_number) {
  char text[runtime::kDateTextMax];
  // The string is made after write_date has filled TEXT and returned the length.
  return {text, runtime::write_date(text, day_number)};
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

void append_exact_real(std::string& out, double value) {
  char text[64];
  // to_chars writes no NUL at the end, so the length comes from result.ptr; its output does not
  // depend on the locale.
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void append_host_real(std::string& out, double value) {
  char text[runtime::kRealTextMax];
  out.append(text, runtime::write_real(text, value));
}

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  // Bytes from 0x80 up pass unchanged, so UTF-8 characters stay whole; a tab becomes \x09.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string name_of(std::string_view text) {
  bool plain = !text.empty();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // One such byte anywhere is enough for quotes: a b comes back as "a b", while bytes from 0x80
    // up leave a name plain.
    if (byte <= 0x20 || byte == 0x7f || c == '"' || c == '\\') plain = false;
  }
  return plain ? std::string(text) : in_quotes(text);
}

}  // namespace zendra::workbench
