// SPDX-License-Identifier: Apache-2.0
// A loan's history across the stored runs: each run that holds a deduction
// or a fill of the loan, with what it posted and wrote back, in the order
// of the runs' periods.
#ifndef ZENDRA_WORKBENCH_BOOK_HISTORY_H
#define ZENDRA_WORKBENCH_BOOK_HISTORY_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/schema.h"

namespace zendra::workbench {

// One posting of a loan in a stored run, and which deduction it is (as the
// run stored it; in a book of version 1, by version1_kind).
struct PostedEntry {
  std::string Concepto;
  double Valor = 0;
  DeductionKind kind = DeductionKind::kInterest;
};

// One stored run of one loan: the run, its period with its dates (day
// numbers, 0 for no date) and payroll type, what it posted for the loan in
// queue order, and the loan fields it filled in (FILLED false: none).
struct LoanRun {
  std::int64_t run = 0;
  std::string period;
  std::int32_t F_Ini = 0, F_Fin = 0;
  std::string type;
  std::string ran_at;
  std::vector<PostedEntry> posted;
  bool filled = false;
  std::int32_t filled_F_Ult_Int = 0;
  std::int64_t filled_Per_I = 0;
};

// The stored runs that hold a deduction or a fill of the loan LOAN (its
// id), by their periods' first day, then last day, then period and type.
std::vector<LoanRun> loan_runs(Book& book, std::int64_t loan);

// What a loan ran with in a stored run, as the run kept it.
struct RanWith {
  double balance = 0;          // the balance the service answered
  std::int32_t F_Ult_Int = 0;  // the last interest date, a day number (0: none)
};

// What loan LOAN ran with in the stored run RUN; nothing when the run kept
// no inputs (a book of version 1, or a run stored before it was upgraded).
std::optional<RanWith> ran_with(Book& book, std::int64_t run, std::int64_t loan);

// The PRESTAMO of every loan of the employee EMPLEADO, in book order.
std::vector<std::string> employee_loans(Book& book, std::string_view empleado);

}  // namespace zendra::workbench

#endif
