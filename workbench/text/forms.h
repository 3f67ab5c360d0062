// SPDX-License-Identifier: Apache-2.0
// The forms in which a clerk's spreadsheet writes numbers and dates, read
// strictly: a form is declared, never guessed, and a text in any other form
// is no value.
//
// A number is an optional "-", digits, and an optional decimal mark followed
// by digits; the digits before the mark may be grouped by thousands with the
// other mark ("1,234.56" with the decimal point, "1.234,56" with the decimal
// comma), each group after the first of exactly three digits. No sign "+",
// no spaces, no exponent, no currency.
//
// A date is YYYY-MM-DD, or in the one other form declared: day, month and
// year in the order and with the separator of "%d/%m/%Y", "%m/%d/%Y" or
// "%d.%m.%Y", day and month of one or two digits, the year of four.
#ifndef ZENDRA_WORKBENCH_TEXT_FORMS_H
#define ZENDRA_WORKBENCH_TEXT_FORMS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendra::workbench {

// A form of dates besides YYYY-MM-DD.
enum class DateForm { kIso, kDayMonthSlash, kMonthDaySlash, kDayMonthDot };

// The date form NAME ("%d/%m/%Y", ...) stands for; nothing for any other.
std::optional<DateForm> date_form_named(std::string_view name);

// How a message shows FORM to a clerk: "dd/mm/yyyy (or YYYY-MM-DD)".
std::string date_form_text(DateForm form);

// The day number of TEXT when it is a calendar date written YYYY-MM-DD or in
// FORM; nothing otherwise.
std::optional<std::int32_t> parse_form_date(std::string_view text, DateForm form);

// The value of TEXT when it is a number in the form of DECIMAL ('.' or
// ','); nothing otherwise.
std::optional<double> parse_form_number(std::string_view text, char decimal);

// The value of TEXT when it is a whole number: an optional "-" and digits,
// at most 18; nothing otherwise.
std::optional<std::int64_t> parse_form_whole(std::string_view text);

// How a message shows the form of numbers with DECIMAL: "1,234.56".
std::string number_form_text(char decimal);

}  // namespace zendra::workbench

#endif
