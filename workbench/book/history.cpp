// SPDX-License-Identifier: Apache-2.0
// A loan's history across the stored runs: its statements on the run tables.
#include "workbench/book/history.h"

#include <array>
#include <utility>

#include "workbench/book/runs.h"
#include "workbench/book/statement.h"

namespace zendra::workbench {
namespace {

// EXISTS gives each run once, however many deductions it holds for the loan, and lets in a run
// that only filled fields. ?1 stands in both subqueries, so one bind serves them. The last two
// sort keys settle the order of runs whose periods share the same dates.
constexpr const char* kLoanRuns =
    "SELECT r.id, r.period, p.F_Ini, p.F_Fin, r.type, r.ran_at FROM runs r JOIN periods p ON p.id = r.period "
    "WHERE EXISTS (SELECT 1 FROM deductions d WHERE d.run = r.id AND d.loan = ?1) "
    "OR EXISTS (SELECT 1 FROM filled_fields f WHERE f.run = r.id AND f.loan = ?1) "
    "ORDER BY p.F_Ini, p.F_Fin, r.period, r.type";
// The rowid order is the order the rows were stored in, which LoanRun promises as queue order.
constexpr const char* kPosted =
    "SELECT Concepto, Valor, kind FROM deductions WHERE run = ? AND loan = ? ORDER BY rowid";
// A book of version 1 kept no kinds: each posting beside what version1_kind
// tells them by.
constexpr const char* kVersion1Posted =
    "SELECT d.Concepto, d.Valor, l.Pag_Interes, l.Tasa_Seg, coalesce(c.Cpt_Int, ''), coalesce(c.Cpt_Seg, '') "
    "FROM deductions d JOIN loans l ON l.id = d.loan LEFT JOIN loan_classes c ON c.CODIGO = l.CODIGO "
    "WHERE d.run = ? AND d.loan = ? ORDER BY d.rowid";
constexpr const char* kFill = "SELECT F_Ult_Int, Per_I FROM filled_fields WHERE run = ? AND loan = ?";
constexpr const char* kEmployeeLoans = "SELECT PRESTAMO FROM loans WHERE EMPLEADO = ? ORDER BY id";

}  // namespace

// Works in two passes: the first lists the runs and their periods, the second reads each run's
// postings and its fill with statements of their own. A loan no run touched gives an empty list.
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
  // One book has one version, so the choice of statement holds for all its runs. The two
  // statements share their first two columns, Concepto and Valor, but differ from the third on.
  const bool version1 = book.version() < 2;
  for (LoanRun& r : runs) {
    Statement posted(book, version1 ? kVersion1Posted : kPosted);
    posted.bind(1, r.run).bind(2, loan);
    if (version1) {
      // The rows are gathered before any is given a kind, because version1_kind takes the number
      // of postings as well as the place of each. rates runs parallel to rows and must grow with
      // it.
      std::vector<std::pair<PostedEntry, std::array<std::string, 3>>> rows;
      std::vector<double> rates;
      while (posted.step()) {
        rows.push_back({{std::string(posted.text(0)), posted.real(1)},
                        {std::string(posted.text(2)), std::string(posted.text(4)), std::string(posted.text(5))}});
        rates.push_back(posted.real(3));
      }
      const auto count = static_cast<std::int64_t>(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& [entry, loan_class] = rows[i];
        // loan_class holds Pag_Interes, Cpt_Int and Cpt_Seg in that order, hence the indexes 1, 2,
        // 0. Places count from 1: of two postings, the first is passed as 1 of 2. These values
        // come from the loan and its class as they stand in the book now, and a missing class
        // reads as empty concepts.
        entry.kind = version1_kind(static_cast<std::int64_t>(i) + 1, count, loan_class[1], loan_class[2], loan_class[0],
                                   rates[i], entry.Concepto);
        r.posted.push_back(std::move(entry));
      }
    } else {
      while (posted.step()) {
        r.posted.push_back({std::string(posted.text(0)), posted.real(1), stored_kind(posted.text(2))});
      }
    }
    Statement fill(book, kFill);
    fill.bind(1, r.run).bind(2, loan);
    // With no row, filled stays false and the zeros in the other two fields mean nothing; filled
    // is what tells them from a stored zero.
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
  // No row is answered with nothing, not with zeros, so a caller can tell a run without kept
  // inputs from one with a balance of 0.
  if (!s.step()) return std::nullopt;
  return RanWith{s.real(0), s.date(1, "run_inputs.F_Ult_Int")};
}

}  // namespace zendra::workbench
