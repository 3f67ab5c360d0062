// SPDX-License-Identifier: Apache-2.0
// The columns a text takes on a terminal, read as UTF-8 whatever the locale.
//
// Each character takes 0, 1 or 2 columns, as the Unicode data of libutf8proc
// gives them: combining marks and other zero-width characters none, East
// Asian wide and fullwidth characters and the emoji shown wide two, every
// other character one. Every character below U+0300 takes one column, the
// control bytes too, and so does a byte that starts no valid UTF-8 character.
#ifndef ZENDRA_WORKBENCH_TEXT_WIDTH_H
#define ZENDRA_WORKBENCH_TEXT_WIDTH_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zendra::workbench {

// One character of a UTF-8 text: its code point and its bytes; BYTES is 1
// and VALID false for a byte that starts no valid character (a stray
// continuation byte, a cut or overlong sequence, a surrogate, past U+10FFFF).
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t bytes = 1;
  bool valid = false;
};

// The character at TEXT[AT] (AT below TEXT's size).
Utf8Char decode_utf8(std::string_view text, std::size_t at) noexcept;

// True for the characters beyond ASCII that a terminal must not get as they
// are: C1 controls (U+0080 to U+009F), the line and paragraph separators,
// and every format character (Unicode's Cf): the marks, embeddings,
// overrides and isolates that reorder the text around them (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) and the invisible ones
// (U+00AD, U+200B to U+200D, U+2060, U+FEFF, ...), so that two texts that
// look the same can be told apart.
bool escaped_on_terminal(char32_t code_point) noexcept;

// True for a combining mark (Unicode's Mn, Mc, Me). One with no letter or
// digit before it to go on (first in a text, or after a space, a sign or an
// escaped character; marks may follow marks) is shown escaped too.
bool is_combining_mark(char32_t code_point) noexcept;

// True for the characters a combining mark may go on: letters and digits.
bool carries_marks(char32_t code_point) noexcept;

// True for a character a terminal must not get as it is: a byte that is no
// UTF-8, a control byte, or a character escaped_on_terminal.
bool escaped_for_terminal(const Utf8Char& c) noexcept;

// Appends TEXT to OUT as a terminal may get it: control bytes and bytes that
// are no UTF-8 as \xNN, the characters escaped_on_terminal and the lone
// combining marks as \u{XXXX};
// with QUOTED, a backslash also goes before each quote and backslash.
void append_for_terminal(std::string& out, std::string_view text, bool quoted);

// What is wrong with TEXT as the text of a field: empty when it is UTF-8
// with no NUL; else, for a message after "holds", its first NUL byte or
// first byte that is no UTF-8 and where it lies ("a NUL byte at byte 3").
std::string text_fault(std::string_view text);

// The columns CODE_POINT takes: 0, 1 or 2.
int char_width(char32_t code_point) noexcept;

// The columns TEXT takes.
std::size_t display_width(std::string_view text) noexcept;

// The bytes of the longest start of TEXT that takes at most COLUMNS columns,
// never splitting a character and keeping the zero-width characters that
// follow the last one taken (its combining marks).
std::size_t prefix_within(std::string_view text, std::size_t columns) noexcept;

}  // namespace zendra::workbench

#endif
