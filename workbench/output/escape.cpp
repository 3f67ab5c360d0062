// SPDX-License-Identifier: Apache-2.0
// The escaping of each format.
#include "workbench/output/escape.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "workbench/text/values.h"
#include "workbench/text/width.h"

namespace zendra::workbench {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// The high bit of each of X's eight bytes that is below 0x20, from 0x7F on,
// a quote or a backslash (and maybe of a byte above one of those: what
// matters is whether any is set).
constexpr std::uint64_t not_plain(std::uint64_t x) noexcept {
  const std::uint64_t quote = x ^ (kOnes * '"');
  const std::uint64_t backslash = x ^ (kOnes * '\\');
  return (((x - kOnes * 0x20) & ~x) | (x + kOnes) | x | ((quote - kOnes) & ~quote) |
          ((backslash - kOnes) & ~backslash)) &
         kHighs;
}

std::uint64_t bytes_at(const char* p, std::size_t n) noexcept {
  std::uint64_t x = 0;
  std::memcpy(&x, p, n);
  return x;
}

// True when TEXT is printable ASCII with no quote or backslash: a JSON
// string of the same bytes, which no terminal shows other than as they are.
// Read eight bytes at a time, the last eight (or four) overlapping those
// before.
bool plain_ascii(std::string_view text) noexcept {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      if (not_plain(bytes_at(p + i, 8))) return false;
    }
    return not_plain(bytes_at(p + n - 8, 8)) == 0;
  }
  if (n >= 4) return not_plain((bytes_at(p, 4) << 32) | bytes_at(p + n - 4, 4)) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  if (plain_ascii(text)) {
    out.append(text);
    out += '"';
    return;
  }
  char escape[16];
  // Appends CODE_POINT as \uXXXX, in two halves beyond U+FFFF.
  const auto escaped = [&](char32_t code_point) {
    if (code_point > 0xFFFF) {
      const char32_t v = code_point - 0x10000;
      std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                    static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code_point));
    }
    out += escape;
  };
  bool after_base = false;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    const bool mark = c.valid && is_combining_mark(c.code_point);
    const bool lone_mark = mark && !after_base;
    after_base = c.valid && (mark ? after_base : carries_marks(c.code_point));
    switch (c.valid ? c.code_point : 0xFFFD) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (!c.valid) {
          out += "\xEF\xBF\xBD";  // U+FFFD in place of a byte that is no UTF-8
        } else if (lone_mark || escaped_for_terminal(c)) {
          // The value stays the same; the bytes show what a terminal would hide.
          escaped(c.code_point);
        } else {
          out.append(text, i, c.bytes);
        }
    }
    i += c.bytes;
  }
  out += '"';
}

std::string json_number(double value) {
  std::string out;
  append_json_number(out, value);
  return out;
}

void append_json_number(std::string& out, double value) {
  if (!(value - value == 0)) {
    out += "null";  // NaN or an infinity
    return;
  }
  append_exact_real(out, value);
}

std::string csv_field(std::string_view text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

void append_csv_field(std::string& out, std::string_view text) {
  // A text a spreadsheet would take for a formula starts with a quote mark,
  // which it shows as text.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  if (formula) {
    std::string neutral = "'";
    neutral.append(text);
    append_csv_field(out, neutral);
    return;
  }
  // One look at each byte: this runs for every field of every row.
  const bool quoted =
      std::any_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  const bool plain = !quoted && (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) {
    out.append(text);
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string cell(std::string_view text) {
  std::string out;
  append_for_terminal(out, text, false);
  return out;
}

void append_html_escaped(std::string& out, std::string_view text) {
  // What a reader could not see or would see reordered (format characters,
  // lone combining marks, C1 controls) is shown escaped, as a terminal shows
  // it; line breaks and tabs stay.
  std::string shown;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find_first_of("\n\t", start), text.size());
    append_for_terminal(shown, text.substr(start, end - start), false);
    if (end < text.size()) shown += text[end];
    start = end + 1;
  }
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (byte < 0x20 && c != '\n' && c != '\t') {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", byte);
          out += escape;
        } else if (byte == 0x7f) {
          out += "\\x7F";
        } else {
          out += c;
        }
    }
  }
}

std::string html_escaped(std::string_view text) {
  std::string out;
  append_html_escaped(out, text);
  return out;
}

}  // namespace zendra::workbench
