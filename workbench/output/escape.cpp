// SPDX-License-Identifier: Apache-2.0
// The escaping of each format.
#include "workbench/output/escape.h"

#include <algorithm>
#include <cstdio>

#include "workbench/text/values.h"
#include "workbench/text/width.h"

namespace zendra::workbench {

std::string json_string(std::string_view text) {
  std::string out = "\"";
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
  return out + '"';
}

std::string json_number(double value) {
  if (!(value - value == 0)) return "null";  // NaN or an infinity
  return exact_real(value);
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
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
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
