// SPDX-License-Identifier: Apache-2.0
// `zendra explain`: one loan's deductions, step by step, for an auditor.
//
// The loan runs once more, with the trace switch of its interest concept on
// and nothing stored. The explanation says which gates opened and why (from
// the loan's and its class's fields), which interest method ran and why (the
// calculation type read), every step of it with its formula and the numbers
// put in, what was posted and what was written into the loan, then lists the
// service calls and the raw trace lines. The step values are read from the
// module's own trace lines, never worked out again here, so the explanation
// cannot disagree with what the module did. The insurance writes no trace: it
// is explained from its inputs and the value posted.
#ifndef ZENDRA_WORKBENCH_COMMANDS_EXPLAIN_H
#define ZENDRA_WORKBENCH_COMMANDS_EXPLAIN_H

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/text/notices.h"
#include "zendra/trace_lines.hpp"

namespace zendra::workbench {

// A call's trace records read back as the module's lines (zendra/trace_lines.hpp):
// each record's line name ("?" for one that has no line's shape) and text
// without padding, the values of each line read, by item name, and which
// interest method wrote them.
struct Traced {
  std::vector<std::pair<std::string, std::string>> raw;                // name, text without padding
  std::map<std::string, std::vector<std::string>, std::less<>> lines;  // line name -> its slots' texts
  bool by_period = false;
  bool by_dates = false;
  bool all_read = true;  // false once a record has not the shape of a line that may come next

  // True when line LINE was read.
  template <class Line>
  bool has() const {
    return lines.find(Line::kName) != lines.end();
  }
  // The text of ITEM in line LINE as read; empty when LINE was not read.
  template <class Line>
  const std::string& value(typename Line::Item item) const {
    static const std::string none;
    const auto found = lines.find(Line::kName);
    return found == lines.end() ? none : found->second[item];
  }
};

// RECORDS, the trace records of one call in order, read as the lines the
// module writes: each record as the first line of the interest method's, after
// the last one read, whose shape it has.
Traced read_trace(const std::vector<std::string>& records);

// Whether the caller has already held the book's stored rows to their rules
// (refuse_damaged_book) within the command, so that an explanation of many
// loans checks the book once.
enum class BookChecked { kNo, kYes };

// Explains loan PRESTAMO of BOOK in PERIOD and TYPE (empty: the book's only
// one) to OUT; a damaged book is refused first unless CHECKED says it was.
void explain_loan(Book& book, const std::string& prestamo, const std::string& period, const std::string& type,
                  std::FILE* out, Notices& notices, BookChecked checked = BookChecked::kNo);

}  // namespace zendra::workbench

#endif
