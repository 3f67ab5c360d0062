// SPDX-License-Identifier: Apache-2.0
// The stored runs of a book: finding and starting a run, clearing its rows
// for a run again, and reading back its deductions, trace lines and fills in
// book order.
//
// The readers hand out rows whose texts point into the book's own storage:
// a row's texts stay as they are until the reader's next call of next().
#ifndef ZENDRA_WORKBENCH_BOOK_RUNS_H
#define ZENDRA_WORKBENCH_BOOK_RUNS_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/schema.h"

namespace zendra::workbench {

// The stored run of one period and payroll type: its id, and when it was
// stored (YYYY-MM-DDTHH:MM:SSZ).
struct StoredRun {
  std::int64_t id = 0;
  std::string ran_at;
};

// A stored run by its names.
struct RunName {
  std::int64_t id = 0;
  std::string period, type;
};

// Every stored run of the book, in the order they were first stored.
std::vector<RunName> stored_runs(Book& book);

// The stored run of PERIOD and TYPE; nothing when there is none.
std::optional<StoredRun> find_run(Book& book, std::string_view period, std::string_view type);

// The stored run of PERIOD and TYPE; a Failure (bad input) saying there is
// none.
StoredRun stored_run(Book& book, std::string_view period, std::string_view type);

// The id of the stored run of PERIOD and TYPE, stored at RAN_AT: the run
// found, its time set to RAN_AT, or a new one. Inside a write transaction.
std::int64_t start_run(Book& book, std::string_view period, std::string_view type, std::string_view ran_at);

// The tables whose rows of a run a run again replaces.
inline constexpr std::array<const char*, 3> kReplacedRunTables = {"deductions", "trace_lines", "run_inputs"};

// The statement that removes from TABLE the rows of one run (parameter 1)
// and one loan (parameter 2), or with AFTER those of every loan after it.
std::string forget_loan_rows_sql(std::string_view table, bool after = false);

// Removes the deductions, trace lines and inputs of RUN: those of the loans
// LOANS, or of every loan when LOANS is nullptr. The fills stay: a run again
// replaces each loan's own.
void clear_run_rows(Book& book, std::int64_t run, const std::vector<std::int64_t>* loans);

// The ids of the loans named, in book order, each once; a Failure (bad
// input) for a name the book does not hold.
std::vector<std::int64_t> loan_ids(Book& book, const std::vector<std::string>& names);

// The loans whose fields the stored run of PERIOD and TYPE filled in, read
// as they are asked for, so that a run of any size holds none of them: the
// run's fills in loan order, or, for a run of SOME loans, one look-up each.
class FilledLoans {
 public:
  FilledLoans(Book& book, std::string_view period, std::string_view type, bool some);
  ~FilledLoans();
  FilledLoans(const FilledLoans&) = delete;
  FilledLoans& operator=(const FilledLoans&) = delete;
  // Whether LOAN is one of them; asked of loans in rising order of id.
  bool contains(std::int64_t loan);

 private:
  void advance();

  std::unique_ptr<Statement> s_;
  std::string period_, type_;
  bool some_;
  std::int64_t next_ = 0;  // the next loan filled in; INT64_MAX past the last
};

// The number of loans of each loan class that has any, by class code.
std::map<std::string, std::int64_t> class_loan_counts(Book& book);

// The kind a deduction's stored name (kind_name) names; the book holds it
// to the two names.
constexpr DeductionKind stored_kind(std::string_view name) {
  return name == kind_name(DeductionKind::kInsurance) ? DeductionKind::kInsurance : DeductionKind::kInterest;
}

// The kind of a deduction that a book of version 1 stored, which kept no
// kinds: the deduction CONCEPTO at PLACE (from 1) among the COUNT that one
// call posted for a loan of payment mode PAG_INTERES and insurance rate
// TASA_SEG, of a class with the concepts CPT_INT and CPT_SEG. The rule is the
// module's posting order (rules::posting_kind), with the insurance's premium
// not known.
DeductionKind version1_kind(std::int64_t place, std::int64_t count, std::string_view cpt_int, std::string_view cpt_seg,
                            std::string_view pag_interes, double tasa_seg, std::string_view concepto);

// ---- a damaged book -------------------------------------------------------------

// Every row that another command would refuse or silently leave out, each
// once, as a finding: a row whose reference leads nowhere (a deduction,
// trace line or fill of a run or a loan the book does not hold, a loan of a
// class it does not hold, a run of a period or payroll type it does not
// hold), and a stored run's value outside its rule (an amount that is not a
// finite real, a concept code or trace line that is not text, or a text
// that is no UTF-8 or holds a NUL). At most LIMIT of them (0: all, and then
// also each date of a run's inputs that is no date: the book holds that rule
// here rather than on every row a run writes).
std::vector<RowFinding> damaged_rows(Book& book, std::size_t limit = 0);

// A Failure (bad input) naming the first damaged row (damaged_rows), or the
// first loan whose PRESTAMO or EMPLEADO is no UTF-8 or holds a NUL, and
// check, when the book holds one: what a stored run shows is then not what
// it stored.
void refuse_damaged_book(Book& book);

// For a command that shows only some stored runs and holds itself to what
// it reads (the readers below with RowCheck::kValues, LoanNameReader): the
// Failure of refuse_damaged_book when a run's row names a run the book does
// not hold, or a run names a period or payroll type it does not hold. Each
// run table is looked at through its key, run by run, never row by row.
void refuse_stray_run_rows(Book& book);

// The Failure of refuse_damaged_book when a trace line of RUN is no text, or
// a text that is no UTF-8 or holds a NUL.
void refuse_damaged_trace(Book& book, std::int64_t run);

// ---- reading a stored run back ------------------------------------------------

// One deduction of a stored run: the loan (its id, PRESTAMO, EMPLEADO, the
// employee's name and class CODIGO), the queue entry and which deduction it
// is (as the run stored it; in a book of version 1, by version1_kind).
struct StoredDeduction {
  std::int64_t loan = 0;
  std::string_view PRESTAMO, EMPLEADO, CODIGO, name;
  std::string_view Concepto;
  double Valor = 0;
  DeductionKind kind = DeductionKind::kInterest;
};

// One trace line of a stored run.
struct StoredTraceLine {
  std::int64_t loan = 0;
  std::string_view PRESTAMO;
  std::string_view Texto;
};

// A loan of the book beside a stored run: whether the run gave it a
// deduction or a trace line, and whether it filled in its fields.
struct StoredLoan {
  std::string_view PRESTAMO;
  bool output = false;
  bool filled = false;
};

// What a reader of a stored run reads with each row: the run's loans' own
// fields too (PRESTAMO, EMPLEADO), or only the loan ids, which needs no look
// at the loans.
enum class WithLoan { kIds, kNames };

// Whether a reader holds each row it reads to its rule (an amount a finite
// real, a text a text of UTF-8 without NUL) and refuses the book as
// refuse_damaged_book does when one is not: for a command that did not
// refuse a damaged book before it read. A checked reader that reads the
// loans' own fields (WithLoan::kNames) holds each row's loan to its rules
// too, as LoanNameReader does: the book holds the loan, its PRESTAMO and
// EMPLEADO are UTF-8 without NUL, its class is one the book holds. An
// unchecked one steps over a row whose loan the book does not hold.
enum class RowCheck { kNone, kValues };

// What a checked reader holds the loans of its rows to, and the loans a
// reader reads beside its rows (runs.cpp).
class LoanRules;
class LoansBeside;

// A stored run's deductions, loan by loan in book order, each loan's in
// queue order.
class DeductionReader {
 public:
  DeductionReader(Book& book, std::int64_t run, WithLoan with, RowCheck check = RowCheck::kNone);
  ~DeductionReader();
  DeductionReader(const DeductionReader&) = delete;
  DeductionReader& operator=(const DeductionReader&) = delete;
  // Fills ROW with the next deduction; false when there is none.
  bool next(StoredDeduction& row);

 private:
  Book& book_;
  std::unique_ptr<Statement> s_;
  bool version1_ = false;
  bool names_ = false;
  bool check_ = false;
  std::unique_ptr<LoanRules> loans_;     // with RowCheck::kValues and WithLoan::kNames
  std::unique_ptr<LoansBeside> beside_;  // the loans' fields, when not joined to each row
};

// A stored run's trace lines, loan by loan in book order, each loan's in the
// order written.
class TraceLineReader {
 public:
  TraceLineReader(Book& book, std::int64_t run, RowCheck check = RowCheck::kNone);
  ~TraceLineReader();
  TraceLineReader(const TraceLineReader&) = delete;
  TraceLineReader& operator=(const TraceLineReader&) = delete;
  // Fills ROW with the next trace line; false when there is none.
  bool next(StoredTraceLine& row);

 private:
  Book& book_;
  std::unique_ptr<Statement> s_;
  std::unique_ptr<LoanRules> loans_;  // with RowCheck::kValues
};

// The fields a stored run filled in, loan by loan in book order. A fill's
// date is read only when asked for, so a loan never asked about is never
// refused for it.
class FillReader {
 public:
  FillReader(Book& book, std::int64_t run, WithLoan with, RowCheck check = RowCheck::kNone);
  ~FillReader();
  FillReader(const FillReader&) = delete;
  FillReader& operator=(const FillReader&) = delete;
  // Steps to the next loan's fill; false when there is none.
  bool next();
  // The current fill's loan id, and its PRESTAMO (with WithLoan::kNames).
  std::int64_t loan() const;
  std::string_view PRESTAMO() const;
  // The current fill's MSP:F_Ult_Int as a day number, 0 for no date; a
  // stored text that is no date is a Failure (bad input).
  std::int32_t F_Ult_Int() const;
  // The current fill's MSP:Per_I, as stored.
  std::int64_t Per_I() const;

 private:
  std::unique_ptr<Statement> s_;
  bool names_ = false;
  std::unique_ptr<LoanRules> loans_;  // with RowCheck::kValues and WithLoan::kNames
};

// Every loan of the book in book order beside the stored run of a period
// and payroll type (none when there is no such run).
class StoredLoanReader {
 public:
  StoredLoanReader(Book& book, std::string_view period, std::string_view type);
  ~StoredLoanReader();
  StoredLoanReader(const StoredLoanReader&) = delete;
  StoredLoanReader& operator=(const StoredLoanReader&) = delete;
  // Fills ROW with the next loan; false when there is none.
  bool next(StoredLoan& row);

 private:
  std::unique_ptr<Statement> s_;
};

// What a loan ran with in a stored run that decides its figures, as the run
// kept it: the loan's fields (its id and CODIGO too; PRESTAMO is the loan's
// own and not kept) but those that only show or choose it (EMPLEADO, name,
// closed), the balance the service answered, and the concept variables'
// answers for its class that a figure follows (nothing: no such variable).
struct StoredInputs {
  Loan loan;
  std::optional<std::string> TpCalcInt, Seguro;
};

// True when the stored run RUN kept what its loans ran with: a run of a book
// of version 2 or later, stored since the book was.
bool run_kept_inputs(Book& book, std::int64_t run);

// What each loan of a stored run ran with, loan by loan in book order. A
// row is read only when asked for.
class InputReader {
 public:
  InputReader(Book& book, std::int64_t run);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  // What loan ID ran with, into OUT; false when the run kept nothing for it.
  // Asked for loans in rising order.
  bool find(std::int64_t id, StoredInputs& out);

 private:
  std::unique_ptr<Statement> s_;
  bool more_ = false;
};

// The names of every loan of the book, in book order: id, PRESTAMO and
// EMPLEADO, as the loan holds them now. A loan found is held to its rules
// (its texts UTF-8 without NUL, its class one the book holds): one that is
// not refuses the book as refuse_damaged_book does.
class LoanNameReader {
 public:
  explicit LoanNameReader(Book& book);
  ~LoanNameReader();
  LoanNameReader(const LoanNameReader&) = delete;
  LoanNameReader& operator=(const LoanNameReader&) = delete;
  // Steps to loan ID; false when the book holds no such loan. Asked for
  // loans in rising order.
  bool find(std::int64_t id);
  std::string_view PRESTAMO() const;
  std::string_view EMPLEADO() const;

 private:
  std::unique_ptr<Statement> s_;
  std::unique_ptr<LoanRules> rules_;
  bool more_ = false;
};

}  // namespace zendra::workbench

#endif
