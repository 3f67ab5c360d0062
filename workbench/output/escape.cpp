// SPDX-License-Identifier: Apache-2.0
// The escaping of each format.
#include "workbench/output/escape.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "workbench/text/values.h"
#include "workbench/text/width.h"

namespace zendra::workbench {

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
  for (const char c : text) {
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
