// SPDX-License-Identifier: Apache-2.0
// A loan's history across the stored runs: its statements on the run tables.
#include "workbench/book/history.h"

#include "workbench/book/statement.h"

namespace zendra::workbench {
namespace {

constexpr const char* kLoanRuns =
    "SELECT r.id, r.period, p.F_Ini, p.F_Fin, r.type, r.ran_at FROM runs r JOIN periods p ON p.id = r.period "
    "WHERE EXISTS (SELECT 1 FROM deductions d WHERE d.run = r.id AND d.loan = ?1) "
    "OR EXISTS (SELECT 1 FROM filled_fields f WHERE f.run = r.id AND f.loan = ?1) "
    "ORDER BY p.F_Ini, p.F_Fin, r.period, r.type";
constexpr const char* kPosted = "SELECT Concepto, Valor FROM deductions WHERE run = ? AND loan = ? ORDER BY rowid";
constexpr const char* kFill = "SELECT F_Ult_Int, Per_I FROM filled_fields WHERE run = ? AND loan = ?";
constexpr const char* kEmployeeLoans = "SELECT PRESTAMO FROM loans WHERE EMPLEADO = ? ORDER BY id";

}  // namespace

std::vector<LoanRun> loan_runs(Book& book, std::int64_t loan) {
  std::vector<LoanRun> runs;
  Statement find(book, kLoanRuns);
  find.bind(1, loan);
  while (find.step()) {
    LoanRun r;
    r.run = find.whole(0);
    r.period = find.text(1);
    r.F_Ini = find.date(2, "periods.F_Ini");
    r.F_Fin = find.date(3, "periods.F_Fin");
    r.type = find.text(4);
    r.ran_at = find.text(5);
    runs.push_back(std::move(r));
  }
  for (LoanRun& r : runs) {
    Statement posted(book, kPosted);
    posted.bind(1, r.run).bind(2, loan);
    while (posted.step()) r.posted.push_back({std::string(posted.text(0)), posted.real(1)});
    Statement fill(book, kFill);
    fill.bind(1, r.run).bind(2, loan);
    if (fill.step()) {
      r.filled = true;
      r.filled_F_Ult_Int = fill.date(0, "filled_fields.F_Ult_Int");
      r.filled_Per_I = fill.whole(1);
    }
  }
  return runs;
}

std::vector<std::string> employee_loans(Book& book, std::string_view empleado) {
  std::vector<std::string> loans;
  Statement find(book, kEmployeeLoans);
  find.bind(1, empleado);
  while (find.step()) loans.emplace_back(find.text(0));
  return loans;
}

std::optional<RanWith> ran_with(Book& book, std::int64_t run, std::int64_t loan) {
  if (book.version() < 2) return std::nullopt;
  Statement s(book, "SELECT balance, F_Ult_Int FROM run_inputs WHERE run = ? AND loan = ?");
  s.bind(1, run).bind(2, loan);
  if (!s.step()) return std::nullopt;
  return RanWith{s.real(0), s.date(1, "run_inputs.F_Ult_Int")};
}

}  // namespace zendra::workbench
