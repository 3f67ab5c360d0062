// SPDX-License-Identifier: Apache-2.0
// `zendra statement`: every stored run of a loan, or of each loan of an
// employee, period by period: the interest and insurance it posted, the
// balance and last interest date it ran with, what it wrote back into the
// loan, and the totals, exact.
#include <optional>
#include <string>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/history.h"
#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/output/file.h"
#include "workbench/output/listing.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

LoanRunInputs inputs_ran_with(Book& book, const Loan& loan, const LoanRun& run) {
  // As the run kept them; a run that kept none: the loan's fields as they are now.
  if (const auto kept = ran_with(book, run.run, loan.id)) {
    return {kept->balance, kept->F_Ult_Int, LoanRunInputs::Source::kAsRun};
  }
  return {loan.balance, loan.F_Ult_Int, LoanRunInputs::Source::kLoanNow};
}

namespace {

// The statement's columns, in order.
enum StatementColumn : std::size_t {
  kPrestamo,
  kPeriod,
  kType,
  kInterest,
  kInsurance,
  kBalance,
  kLastInterest,
  kFilledLastInterest,
  kFilledPerI,
  kColumns
};

std::vector<ListingColumn> statement_columns() {
  return {{"PRESTAMO", CellKind::kText},   {"period", CellKind::kText},           {"type", CellKind::kText},
          {"interest", CellKind::kAmount}, {"insurance", CellKind::kAmount},      {"balance", CellKind::kAmount},
          {"F_Ult_Int", CellKind::kDate},  {"filled F_Ult_Int", CellKind::kDate}, {"filled Per_I", CellKind::kCount}};
}

// A totals row: LABEL in the period column, the sums of interest and
// insurance, the rest empty.
std::vector<Cell> totals_row(const std::string& prestamo, const ExactSum& interest, const ExactSum& insurance) {
  std::vector<Cell> row(kColumns, empty_cell());
  row[kPrestamo] = prestamo.empty() ? text_cell("all") : text_cell(prestamo);
  row[kPeriod] = text_cell("all");
  row[kInterest] = sum_cell(interest);
  row[kInsurance] = sum_cell(insurance);
  return row;
}

// What the JSON says of where the balance and the last interest date come from.
const char* source_text(LoanRunInputs::Source source) {
  return source == LoanRunInputs::Source::kAsRun ? "as run" : "the loan's fields as the book holds them now";
}

}  // namespace

Listing loan_statement(Book& book, const StatementOptions& options) {
  if (options.loan.empty() == options.employee.empty()) bad_input("statement takes one of --loan and --employee");
  ReadSnapshot snapshot(book);
  std::vector<std::string> loans;
  if (!options.loan.empty()) {
    loan_ids(book, {options.loan});  // refuses a loan the book does not hold
    loans.push_back(options.loan);
  } else {
    loans = employee_loans(book, options.employee);
    if (loans.empty()) book.refuse_unknown(IdKind::kEmployee, options.employee);
  }

  Listing listing;
  listing.columns = statement_columns();
  listing.sheet = "Statement";
  // The employee beside their name, when the book holds one: for an
  // employee, the name their first loan with one gives.
  const auto named = [](const std::string& empleado, const std::string& name) {
    return name.empty() ? empleado : empleado + " (" + name + ")";
  };
  if (!options.loan.empty()) {
    const Loan loan = *book.find_loan(options.loan);
    listing.title = "Statement of loan " + options.loan + ", employee " + named(loan.EMPLEADO, loan.name);
    listing.about = {{"loan", options.loan}, {"EMPLEADO", loan.EMPLEADO}, {"name", loan.name}};
  } else {
    std::string name;
    for (const std::string& prestamo : loans) {
      if (name.empty()) name = book.find_loan(prestamo)->name;
    }
    listing.title = "Statement of employee " + named(options.employee, name) + ", " + std::to_string(loans.size()) +
                    (loans.size() == 1 ? " loan" : " loans");
    listing.about = {{"employee", options.employee}, {"name", name}};
  }
  ExactSum all_interest, all_insurance;
  LoanRunInputs::Source source = LoanRunInputs::Source::kLoanNow;
  for (const std::string& prestamo : loans) {
    const Loan loan = *book.find_loan(prestamo);
    ExactSum interest, insurance;
    for (const LoanRun& run : loan_runs(book, loan.id)) {
      ExactSum run_interest, run_insurance;
      // Each posting as the run stored it: interest or insurance.
      for (const PostedEntry& e : run.posted) {
        const bool is_insurance = e.kind == DeductionKind::kInsurance;
        (is_insurance ? run_insurance : run_interest).add(e.Valor);
        (is_insurance ? insurance : interest).add(e.Valor);
        (is_insurance ? all_insurance : all_interest).add(e.Valor);
      }
      const LoanRunInputs inputs = inputs_ran_with(book, loan, run);
      source = inputs.source;
      std::vector<Cell> row(kColumns, empty_cell());
      row[kPrestamo] = text_cell(prestamo);
      row[kPeriod] = text_cell(run.period);
      row[kType] = text_cell(run.type);
      row[kInterest] = sum_cell(run_interest);
      row[kInsurance] = sum_cell(run_insurance);
      row[kBalance] = amount_cell(inputs.balance);
      row[kLastInterest] = date_cell(inputs.F_Ult_Int);
      if (run.filled) {
        row[kFilledLastInterest] = date_cell(run.filled_F_Ult_Int);
        row[kFilledPerI] = count_cell(run.filled_Per_I);
      }
      listing.rows.push_back(std::move(row));
    }
    listing.totals.push_back(totals_row(prestamo, interest, insurance));
  }
  if (loans.size() > 1) listing.totals.push_back(totals_row("", all_interest, all_insurance));
  listing.about.emplace_back("balance and F_Ult_Int", source_text(source));
  listing.note = std::string("balance and F_Ult_Int: ") + source_text(source);
  snapshot.finish();
  return listing;
}

void statement(const StatementOptions& options, Console& /*console*/) {
  if (options.loan.empty() == options.employee.empty()) bad_input("statement takes one of --loan and --employee");
  Book book(options.book, Access::kRead);
  const Listing listing = loan_statement(book, options);
  write_output(options.output, output_guard(book),
               [&](std::FILE* out) { write_listing(options.format, listing, options.decimals, out); });
}

}  // namespace zendra::workbench
