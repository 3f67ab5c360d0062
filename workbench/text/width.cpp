// SPDX-License-Identifier: Apache-2.0
// Display widths of UTF-8 text.
#include "workbench/text/width.h"

#include <utf8proc.h>

#include <cstdio>

namespace zendra::workbench {

// Turns UTF-8 text into characters one at a time and builds measuring, cutting, checking and
// escaping on that one decoder. Each loop over a whole text starts at its first byte, decodes
// there and steps on by the bytes of the result. That step is 1 even for a bad byte, so the loop
// ends and picks up again at the very next byte. The functions share no state and may be called in
// any order.
Utf8Char decode_utf8(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // below this the sequence is overlong
  // C0 and C1 could only lead overlong sequences, so two-byte leads start at C2; leads from F5 up
  // would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  // AT is below the size, so the subtraction cannot wrap, and the loop below stays inside the
  // text.
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The lead alone does not settle these: E0 80 AF decodes to 0x2F, below 0x800, and F4 90 80 80
  // to 0x110000.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length, true};
}

bool escaped_on_terminal(char32_t c) noexcept {
  if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
  // The format characters: the marks, embeddings, overrides and isolates
  // that reorder text, and the invisible ones (zero-width space and joiners,
  // word joiner, soft hyphen, byte order mark, ...).
  return c >= 0xA0 && utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_CF;
}

bool carries_marks(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c <= 0x9F) return false;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  // The comparisons rely on libutf8proc numbering its categories in order, LU to LO for the
  // letters and ND to NO for the numbers.
  return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO) ||
         (category >= UTF8PROC_CATEGORY_ND && category <= UTF8PROC_CATEGORY_NO);
}

bool is_combining_mark(char32_t c) noexcept {
  if (c < 0x300) return false;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME;
}

bool escaped_for_terminal(const Utf8Char& c) noexcept {
  return !c.valid || c.code_point < 0x20 || c.code_point == 0x7f || escaped_on_terminal(c.code_point);
}

void append_for_terminal(std::string& out, std::string_view text, bool quoted) {
  char escape[16];
  bool after_base = false;  // a combining mark here has a character to go on
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    const bool mark = c.valid && is_combining_mark(c.code_point);
    const bool lone_mark = mark && !after_base;
    // Comes after lone_mark, which needs the old value. A mark leaves the state as it is, so two
    // marks after "e" both pass, while one after a space is escaped.
    after_base = c.valid && (mark ? after_base : carries_marks(c.code_point));
    if (quoted && (c.code_point == '"' || c.code_point == '\\')) {
      out += '\\';
      out += text[i];
    } else if (!lone_mark && !escaped_for_terminal(c)) {
      out.append(text, i, c.bytes);
    } else if (!c.valid || c.code_point < 0x80) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escape;
    } else {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c.code_point));
      out += escape;
    }
    i += c.bytes;
  }
}

std::string text_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    // Must come before the NUL test, since a bad byte is returned with code point 0 as well.
    if (!c.valid) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      return std::string("a byte that is no UTF-8 (") + hex + ") at byte " + std::to_string(i + 1);
    }
    if (c.code_point == 0) return "a NUL byte at byte " + std::to_string(i + 1);
    i += c.bytes;
  }
  return {};
}

int char_width(char32_t code_point) noexcept {
  // Below the combining marks every character takes one column, the control
  // bytes too (a cell shows them escaped); it is also the common case.
  if (code_point < 0x300) return 1;
  const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(code_point));
  return width < 0 ? 1 : width > 2 ? 2 : width;
}

std::size_t display_width(std::string_view text) noexcept {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    columns += c.valid ? static_cast<std::size_t>(char_width(c.code_point)) : 1;
    i += c.bytes;
  }
  return columns;
}

std::size_t prefix_within(std::string_view text, std::size_t columns) noexcept {
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    const std::size_t w = c.valid ? static_cast<std::size_t>(char_width(c.code_point)) : 1;
    // A zero-width character still passes when the columns are used up: with one column, "e",
    // U+0301, "e" is cut at byte 3, after the mark.
    if (used + w > columns) return i;
    used += w;
    i += c.bytes;
  }
  return text.size();
}

}  // namespace zendra::workbench
