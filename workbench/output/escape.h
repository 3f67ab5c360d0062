// SPDX-License-Identifier: Apache-2.0
// The escaping of each format, one function each: a table cell or terminal
// line, a CSV field, a JSON string and number, HTML text.
#ifndef ZENDRA_WORKBENCH_OUTPUT_ESCAPE_H
#define ZENDRA_WORKBENCH_OUTPUT_ESCAPE_H

#include <string>
#include <string_view>

namespace zendra::workbench {

// TEXT for a table cell or a line on a terminal: control bytes and bytes
// that are no UTF-8 shown as \xNN; C1 controls, line and paragraph
// separators, every format character (those that reorder text, U+200E,
// U+202E, U+2066, ..., and the invisible ones, U+200B, U+00AD, U+FEFF, ...)
// and combining marks with no letter or digit to go on as \u{XXXX}, so no
// text can move or hide what the terminal shows around it, and two texts
// that look the same can be told apart (append_for_terminal).
std::string cell(std::string_view text);

// TEXT as a CSV field, quoted when it must be; or appended to OUT. The
// field keeps every byte: CSV onto a terminal is shown line by line as
// cell() shows text (Spool::copy_to_terminal). A text
// that starts with "=", "+", "-", "@", a tab or a carriage return, which a
// spreadsheet would take for a formula, gets a leading "'". Numbers are
// never given as text fields: a negative Valor stays a number.
std::string csv_field(std::string_view text);
void append_csv_field(std::string& out, std::string_view text);

// TEXT as a JSON string with the same value: control bytes, and what cell()
// shows escaped, as \uXXXX; bytes that are no UTF-8 (which no book text
// holds) become U+FFFD. Or appended to OUT.
std::string json_string(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

// VALUE as a JSON number that reads back as VALUE; null when not finite. Or
// appended to OUT.
std::string json_number(double value);
void append_json_number(std::string& out, double value);

// TEXT for HTML text and attribute values: & < > " ' as entities, and
// what cell() shows escaped as cell() shows it (line breaks and tabs kept);
// or appended to OUT.
std::string html_escaped(std::string_view text);
void append_html_escaped(std::string& out, std::string_view text);

}  // namespace zendra::workbench

#endif
