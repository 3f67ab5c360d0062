// SPDX-License-Identifier: Apache-2.0
// Checks of the arithmetic that explain and compare state: every equation
// an explanation writes out and every compared row's difference, percent
// and total, recomputed from the numbers as printed, with a rounding and a
// decimal subtraction of the check's own.
#ifndef ZENDRA_WORKBENCH_TESTS_STATED_ARITHMETIC_H
#define ZENDRA_WORKBENCH_TESTS_STATED_ARITHMETIC_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zendra::workbench::testing {

// What a check looked at and what did not hold.
struct Checked {
  std::int64_t equations = 0;                   // statements recomputed
  std::int64_t numbers = 0;                     // the printed numbers they take in and give
  std::map<std::string, std::int64_t> by_kind;  // equations by what they state ("D6 interest", ...)
  std::vector<std::string> problems;            // each: the statement and what it should say

  // Counts one statement of KIND taking in and giving NUMBERS numbers; a
  // problem when HOLDS is false.
  void count(const std::string& kind, int numbers_in_it, bool holds, const std::string& line);
};

// Checks every equation of TEXT, one loan's explanation, into CHECKED.
void check_explanation(const std::string& text, Checked& checked);

// Checks a comparison printed as CSV, JSON and a table (every row, none
// left out): each row's change is the exact difference of its two amounts
// as written, rounded once, its percent the change over the earlier amount,
// the three forms state the same numbers, and each code's totals are the
// sums of its rows with their change worked out the same way.
void check_comparison(const std::string& csv, const std::string& json, const std::string& table, Checked& checked);

}  // namespace zendra::workbench::testing

#endif
