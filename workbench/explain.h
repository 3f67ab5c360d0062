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
#ifndef ZENDRA_WORKBENCH_EXPLAIN_H
#define ZENDRA_WORKBENCH_EXPLAIN_H

#include <cstdio>
#include <string>

#include "workbench/book.h"

namespace zendra::workbench {

// Explains loan PRESTAMO of BOOK in PERIOD and TYPE (empty: the book's only
// one) to OUT.
void explain_loan(Book& book, const std::string& prestamo, const std::string& period, const std::string& type,
                  std::FILE* out);

}  // namespace zendra::workbench

#endif
