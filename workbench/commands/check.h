// SPDX-License-Identifier: Apache-2.0
// `zendra check`: data the module accepts without a word but that is almost
// surely wrong, one line per finding, each naming its period, payroll type,
// loan class, concept or loan:
//
//   a period with no start or end date, or that ends before it starts;
//   a payroll type whose insurance factors (Fac_Seg_N, Fac_Seg_D) make every
//     premium 0, or whose Dias_P is 0 or below;
//   a loan class, with loans, that names neither an interest nor an
//     insurance concept;
//   a calculation type ("MSP:TpCalcInt"), trace switch ("MSP:DebugInt") or
//     insurance base flag ("Seguro") whose text does not read as it looks:
//     read by the module's own text rules, "n" is "N" and " N" is not,
//     "256" is off and "1.9" on;
//   a loan whose interest runs by dates with neither a last interest date
//     nor an interest start date; a loan with a calendar code other than
//     "J", "C" and empty, with a negative interest period, or with a
//     lower-case payment mode;
//   a clerk's likely slips on a loan: an interest rate (I) of 0 where its
//     class's interest runs; a balance above the loan's value (VALOR); an
//     interest by dates counted from a day after the end of the book's last
//     period, or from before the loan's interest start (F_Ini_Int); an end
//     date (closed) before the interest start;
//   a value that breaks its schema rule in the book (a whole number out of
//     32 bits, a text past its room, a real that is not finite, a text that
//     is no date, a value of the wrong storage type): every one, with its
//     row and field;
//   the journal's findings (journal_findings below).
//
// Loans stream in book order; the book is never held in memory.
#ifndef ZENDRA_WORKBENCH_COMMANDS_CHECK_H
#define ZENDRA_WORKBENCH_COMMANDS_CHECK_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"

namespace zendra::workbench {

// Writes every finding of BOOK to OUT; returns how many there were. HEAD,
// when given, is a journal digest noted before: the journal must still end
// in it or pass through it.
std::int64_t check_book(Book& book, std::FILE* out, std::string_view head = {});

// A finding on the journal: of KIND ("journal" or "run") NAME, and what.
struct JournalFinding {
  std::string kind;
  std::string name;
  std::string what;
};

// The findings on BOOK's journal: an entry whose fields no longer hash to
// its digest, or that does not follow the one before it; a stored run whose
// deductions no longer hash to the last entry naming it, or that no entry
// names; a run an entry names that is no longer stored; and HEAD, when
// given, found nowhere in the chain. None for a book of version 1, which
// has no journal.
std::vector<JournalFinding> journal_findings(Book& book, std::string_view head);

// The finding on concept variable KEY = VALUE, if any: what is wrong with the
// way its text reads.
std::optional<std::string> variable_finding(std::string_view key, std::string_view value);

// The findings on period P: no dates, or an end before its start. `run`
// warns of the same.
std::vector<std::string> period_findings(const Period& p);

// The finding on payroll type T's insurance factors, if any: a premium of
// any positive rate, base and day count would not be above 0. `run` warns of
// the same.
std::optional<std::string> insurance_factors_finding(const PayrollType& t);

// The findings on LOAN's interest dates, for a loan whose interest runs by
// dates: counted from after the end of LAST (the book's period that ends
// last; none when null), or from before the interest start.
std::vector<std::string> loan_date_findings(const Loan& loan, const Period* last);

// The findings on LOAN of class LOAN_CLASS (null: the book has none of its
// name): a rate of 0 where its interest runs, a balance above its value, an
// end before its interest starts.
std::vector<std::string> loan_findings(const Loan& loan, const LoanClass* loan_class);

// The finding on a loan's calendar code, if any.
std::optional<std::string> calendar_finding(std::string_view calendar);

}  // namespace zendra::workbench

#endif
