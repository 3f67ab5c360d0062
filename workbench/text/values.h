// SPDX-License-Identifier: Apache-2.0
// The values of a loan book and their texts.
//
// Dates are held as day numbers (0 for no date) and written as YYYY-MM-DD in
// the book and in scenarios; the host's trace lines write them dd.mm.yyyy.
// Texts that go into a host record must fit the room of their field less the
// NUL, counted in bytes (the field tables, see columns.h). Reals are written in two forms: exactly (the
// shortest text that reads back as the same double, for JSON and CSV) and as
// the host shows them (15 significant digits, for explanations); tables
// write the exact digits without an exponent.
#ifndef ZENDRA_WORKBENCH_TEXT_VALUES_H
#define ZENDRA_WORKBENCH_TEXT_VALUES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "workbench/text/width.h"  // display_width: the columns a text takes

namespace zendra::workbench {

// The day number of TEXT when it is a calendar date written YYYY-MM-DD (year
// 0001 to 9999); nothing otherwise.
std::optional<std::int32_t> parse_iso_date(std::string_view text);

// DAY_NUMBER as YYYY-MM-DD; the empty text for a day number below 1.
std::string iso_date(std::int64_t day_number);

// DAY_NUMBER as the host writes it, dd.mm.yyyy; empty below 1. Only for
// reading the host's trace lines: the workbench shows dates as display_date.
std::string host_date(std::int64_t day_number);

// DAY_NUMBER as the workbench shows a date in everything it writes itself
// (tables, reports, explanations, findings): YYYY-MM-DD; empty below 1. The
// host's own trace lines keep their dd.mm.yyyy and are shown as they are.
std::string display_date(std::int64_t day_number);

// A date the host wrote, dd.mm.yyyy (a value of a trace line), as the
// workbench shows a date when it speaks of it: YYYY-MM-DD; any other text
// (the empty one, a text that is no calendar date) as it is. The trace lines
// themselves are shown as the host wrote them.
std::string display_date(std::string_view host_text);

// The shortest text that reads back as exactly VALUE ("180", "0.6", "1e+16").
std::string exact_real(double value);

// WORD as a POSIX shell would need it to read it back as one word: as it is
// when it holds only letters, digits and "-_./=:,+@%", else in single quotes
// (a quote in it as '\'').
std::string shell_word(std::string_view word);

// Now, in UTC, as YYYY-MM-DDTHH:MM:SSZ.
std::string utc_now();

// Whether TEXT is a time in that form.
bool is_utc_time(std::string_view text);

// Whether TEXT is empty or only spaces, tabs and line breaks.
bool is_blank(std::string_view text);

// VALUE as the host shows a real: 15 significant digits ("0.6", "180").
std::string host_real(double value);

// VALUE as a table shows it: the digits of exact_real in plain decimal
// notation, never with an exponent ("2000000000000000", "0.00000003",
// "16.35"); "inf", "-inf" or "nan" when not finite.
std::string plain_real(double value);

// VALUE's shortest decimal, the one exact_real writes, as WHOLE / 10^PLACES
// with the fewest PLACES, found without writing it: for an amount of a few
// places (WHOLE of at most 14 digits, PLACES at most 9). Nothing for any
// other value.
struct ShortDecimal {
  std::int64_t whole = 0;
  int places = 0;
};
std::optional<ShortDecimal> short_decimal(double value);

// Append exact_real(VALUE), host_real(VALUE) or plain_real(VALUE) to OUT.
void append_exact_real(std::string& out, double value);
void append_host_real(std::string& out, double value);
void append_plain_real(std::string& out, double value);

// TEXT in double quotes, with quotes and backslashes escaped, control bytes
// and bytes that are no UTF-8 as \xNN and the characters a terminal must
// not get (escaped_on_terminal) as \u{XXXX}, so that spaces at either end
// show and nothing in it can move what is around it.
std::string in_quotes(std::string_view text);

// TEXT as it names a row in a message: as it is when it is a plain word,
// quoted (in_quotes) when it is empty or holds spaces, quotes, control bytes,
// bytes that are no UTF-8 or characters a terminal must not get.
std::string name_of(std::string_view text);

}  // namespace zendra::workbench

#endif
