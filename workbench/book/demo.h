// SPDX-License-Identifier: Apache-2.0
// `zendra init`: a new loan book, empty or filled with the demo.
//
// The demo is a small, realistic book of two periods (January and February
// 2026) and one payroll type (monthly, 30 days, so the 31-day period is
// capped) whose loans
// show every behaviour worth seeing: both interest methods, calendars "J",
// "C" and others, an exempt amount, insurance on the loan value and on the
// balance, an insurance minimum, a "V" loan, a loan not yet due, a loan with
// no last interest date, a class with the trace switch on, and loans that
// `zendra check` flags. Asked for more loans, it repeats those with amounts
// varied by a fixed rule, so the same N always gives the same book.
#ifndef ZENDRA_WORKBENCH_BOOK_DEMO_H
#define ZENDRA_WORKBENCH_BOOK_DEMO_H

#include <cstdint>
#include <functional>
#include <string>

#include "workbench/book/book.h"
#include "workbench/text/notices.h"

namespace zendra::workbench {

// The number of loans of the demo book when no size is asked for.
std::int64_t demo_loan_count();

// Creates the book at PATH: empty, or the demo with LOANS loans (0: the
// demo's own). Never overwrites a file; a failure leaves no file behind.
// How large a large demo will be goes to NOTICES before it is made.
// BEFORE_COMMIT, when given, is called inside the one transaction that fills
// the new book, to add to it (the journal's entry).
void init_book(const std::string& path, bool demo, std::int64_t loans, Notices& notices,
               const std::function<void(Book&)>& before_commit = {});

// Fills BOOK (new, opened for writing) with the demo of LOANS loans;
// BEFORE_COMMIT as for init_book.
void write_demo(Book& book, std::int64_t loans, const std::function<void(Book&)>& before_commit = {});

}  // namespace zendra::workbench

#endif
