// SPDX-License-Identifier: Apache-2.0
// Stores the rows of one run: its deductions, trace lines and the loan
// fields the module filled in.
//
// The rows are held and written in groups, many rows to one execution of a
// multi-row INSERT prepared once, so that SQLite runs one statement for every
// kRowsPerInsert rows instead of one for each. The rows go in in the order
// they were given, so each loan's deductions and trace lines keep their
// order in the book. Nothing is written outside the caller's transaction,
// and what is still held when the writer is dropped without flush() is lost,
// as the transaction around it is then rolled back.
#ifndef ZENDRA_WORKBENCH_BOOK_RUN_WRITER_H
#define ZENDRA_WORKBENCH_BOOK_RUN_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/schema.h"

namespace zendra::workbench {

// What the concept-variable service answers for a loan's class: the
// interest concept's calculation type and trace switch, the insurance
// concept's flag; each null when the book holds no such variable. The texts
// belong to the run's concept variables.
struct ServiceAnswers {
  const std::string* TpCalcInt = nullptr;
  const std::string* DebugInt = nullptr;
  const std::string* Seguro = nullptr;
};

// A deduction and a trace line of a loan as a run makes them.
struct RunDeduction {
  std::int64_t loan = 0;
  std::string Concepto;
  double Valor = 0;
  DeductionKind kind = DeductionKind::kInterest;
};
struct RunTraceLine {
  std::int64_t loan = 0;
  std::string Texto;
};

// The rows a stored run holds for each loan, as they were before it runs
// again, read loan by loan in rising order beside the loans being run: so
// that a run of every loan again writes only the rows of the loans whose rows
// change, and removes the rows of a loan the book does not hold. Read
// through a connection that does not see the run's own writes.
class StoredRunRows {
 public:
  StoredRunRows(Book& book, std::int64_t run);
  ~StoredRunRows();
  StoredRunRows(const StoredRunRows&) = delete;
  StoredRunRows& operator=(const StoredRunRows&) = delete;

  // Whether the run holds for LOAN exactly the rows the writer would write
  // for it now (DEDUCTIONS and TRACES in order, and the inputs LOAN,
  // INTEREST_END and ANSWERS), value by value as stored; a row not as the
  // writer writes it (another storage type, a damaged text) is not. Asked
  // for loans in rising order; the loans it holds rows of below LOAN that
  // were never asked about, and LOAN when its rows differ, go to STALE.
  bool same(const Loan& loan, std::span<const RunDeduction> deductions, std::span<const RunTraceLine> traces,
            std::int32_t interest_end, const ServiceAnswers& answers, std::vector<std::int64_t>& stale);
  // The loans it holds rows of above every loan asked about, into STALE.
  void rest(std::vector<std::int64_t>& stale);

 private:
  // One of the run's tables read in loan order: the statement and whether
  // it is on a row.
  struct Cursor {
    std::unique_ptr<Statement> s;
    bool more = false;
  };
  // Moves every cursor past the loans below LOAN, their ids to STALE.
  void skip_below(std::int64_t loan, std::vector<std::int64_t>& stale);

  Cursor deductions_, traces_, inputs_;
};

class RunWriter {
 public:
  // Rows in each multi-row INSERT: enough to spread the cost of a statement
  // execution, few enough that a group's values stay in the CPU's caches.
  static constexpr std::size_t kRowsPerInsert = 64;

  // Writes into BOOK, inside its open write transaction, the rows of the
  // stored run RUN.
  RunWriter(Book& book, std::int64_t run);
  ~RunWriter();
  RunWriter(const RunWriter&) = delete;
  RunWriter& operator=(const RunWriter&) = delete;

  // A deduction of LOAN, of KIND; the texts are copied.
  void deduction(std::int64_t loan, std::string_view concepto, double valor, DeductionKind kind);
  // Removes the stored run's deductions, trace lines and inputs of LOAN,
  // before its rows of this run are given; with AFTER, those of every loan
  // after it.
  void forget(std::int64_t loan, bool after = false);
  // A trace line of LOAN.
  void trace(std::int64_t loan, std::string_view texto);
  // The fields the module filled into LOAN: set in the loan and kept in the
  // run's record of fills. Each loan is filled in at most once a run (a run
  // calls the module once a loan): a group of fills sets each of its loans
  // once.
  void fill(std::int64_t loan, std::int32_t F_Ult_Int, std::int32_t Per_I);
  // What LOAN ran with: its fields (balance included), the last interest day
  // its interest by dates was counted to (INTEREST_END, 0 for none) and the
  // concept variables ANSWERS; copied. The run's earlier inputs of LOAN
  // must be cleared first (clear_run_rows).
  void input(const Loan& loan, std::int32_t interest_end, const ServiceAnswers& answers);
  // Writes every row still held.
  void flush();

 private:
  struct Deduction {
    std::int64_t loan = 0;
    std::string Concepto;
    double Valor = 0;
    DeductionKind kind = DeductionKind::kInterest;
  };
  struct TraceLine {
    std::int64_t loan = 0;
    std::string Texto;
  };
  struct Fill {
    std::int64_t loan = 0;
    std::int32_t F_Ult_Int = 0;
    std::int32_t Per_I = 0;
    std::string date;  // F_Ult_Int's text while it is bound
  };
  // The dates of a row of inputs: the loan's and the interest's end.
  static constexpr std::size_t kInputDates = [] {
    std::size_t n = 1;
    for (const Column<Loan>& c : kLoanColumns) n += c.form == Form::kDate ? 1 : 0;
    return n;
  }();
  struct Input {
    Loan loan;
    std::int32_t interest_end = 0;
    ServiceAnswers answers;
    std::array<std::string, kInputDates> dates;  // their texts while they are bound
  };
  // Writes the first COUNT rows of ROWS: by the multi-row statement MANY
  // while a whole group is there, then row by row by ONE. BIND(s, first,
  // row) binds a row's values from parameter FIRST on (texts it makes for
  // them kept in the row); each row takes COLUMNS parameters.
  template <class Row, class Bind>
  static void write(Statement& many, Statement& one, std::vector<Row>& rows, std::size_t count, int columns, Bind bind);
  void write_deductions();
  void write_traces();
  void write_fills();
  void write_inputs();

  std::int64_t run_;
  // Each pair: the statement of a whole group of rows, and of one row.
  std::unique_ptr<Statement> insert_deductions_, insert_deduction_;
  std::unique_ptr<Statement> insert_traces_, insert_trace_;
  std::unique_ptr<Statement> insert_inputs_, insert_input_;
  std::unique_ptr<Statement> insert_fills_, insert_fill_;
  std::unique_ptr<Statement> update_loan_;  // one loan's fill, a row at a time
  // One loan's rows of each table a run again replaces, and every later loan's.
  std::vector<std::unique_ptr<Statement>> forget_, forget_after_;
  // Rows held: the first *_held_ of each vector; the rest keep their storage
  // for the rows to come.
  std::vector<Deduction> deductions_;
  std::vector<TraceLine> traces_;
  std::vector<Fill> fills_;
  std::vector<Input> inputs_;
  std::size_t deductions_held_ = 0;
  std::size_t traces_held_ = 0;
  std::size_t fills_held_ = 0;
  std::size_t inputs_held_ = 0;
};

}  // namespace zendra::workbench

#endif
