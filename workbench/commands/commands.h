// SPDX-License-Identifier: Apache-2.0
// The commands of zendra: each a function from its options, as the command
// line gave them, to its result. A command reads and writes the book and its
// output file, and tells its notices to the Console; it prints no message
// and formats no summary: main does, from the result.
#ifndef ZENDRA_WORKBENCH_COMMANDS_COMMANDS_H
#define ZENDRA_WORKBENCH_COMMANDS_COMMANDS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/history.h"
#include "workbench/book/journal.h"
#include "workbench/book/scenario.h"
#include "workbench/book/upgrade.h"
#include "workbench/commands/compare.h"
#include "workbench/host/deduction_kind.h"
#include "workbench/host/run_driver.h"
#include "workbench/output/file.h"
#include "workbench/output/format.h"
#include "workbench/output/listing.h"
#include "workbench/text/messages.h"
#include "workbench/text/notices.h"

namespace zendra::workbench {

// What a command has of the one who runs it: the notices, and standard
// output for what it prints as it goes.
class Console : public Notices {
 public:
  // Standard output.
  virtual std::FILE* out() = 0;
  // The command line as given, each word quoted as a shell would need it.
  virtual std::string command_line() = 0;
  // The operating-system user who runs the command.
  virtual std::string user() = 0;
};

// The journal entry of a command run from CONSOLE that changed TOUCHED.
JournalNote journal_note(Console& console, std::string touched);

// What no output of a command on BOOK is ever written over: the book, any
// other loan book, and the files kept beside either.
inline OutputGuard output_guard(const Book& book) {
  return {book.file_id(), book.path(), holds_loan_book, kBookSideSuffixes, holds_side_file};
}

// The output file that is standard output, as write_output takes it.
inline constexpr const char* kToStandardOutput = "-";

// ---- init ------------------------------------------------------------------

struct InitOptions {
  std::string book;
  bool demo = false;
  std::int64_t loans = 0;  // the demo's size; 0: its own loans
};

struct InitResult {
  bool demo = false;
  std::int64_t loans = 0;  // the loans of the demo made
};

// Creates the book OPTIONS names, empty or with the demo.
InitResult init(const InitOptions& options, Console& console);

// ---- import ----------------------------------------------------------------

struct ImportOptions {
  std::string book;
  std::string file;  // "-": standard input
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
  // A CSV file's table and forms (csv_import.h): empty for the defaults.
  std::string table;
  std::string columns;  // the column map's file
  std::string date_format;
  std::string decimal;
  std::string errors;   // where the problems go as CSV too; empty: nowhere
  bool update = false;  // a row already in the book changes it
};

// Adds the scenario (JSON) or the table (CSV) in OPTIONS.file to the book,
// all of it or (on any problem, each a line of the report's problems)
// nothing; the problems of a CSV file also into OPTIONS.errors, when given.
// A file is CSV by its name (*.csv) or, without one, by its content.
ImportReport import_book(const ImportOptions& options, Console& console);

// What the import OPTIONS gives did, as its summary line says it: the rows
// imported, or with updates the rows added, changed and left as they were.
std::string import_summary(const ImportOptions& options, const ImportReport& report);

// ---- export ----------------------------------------------------------------

struct ExportOptions {
  std::string book;
  std::string file = kToStandardOutput;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// Writes the book as a scenario into OPTIONS.file.
void export_book(const ExportOptions& options, Console& console);

// ---- template ---------------------------------------------------------------

struct TemplateOptions {
  std::string book;  // "-": none
  std::string table = "loans";
  Format format = Format::kCsv;  // csv or json
  std::string output = kToStandardOutput;
};

// Writes a sheet of OPTIONS.table for a clerk to fill in: a header row of
// its fields and one example row (csv), or a scenario with one example row
// (json), into OPTIONS.output.
void write_template(const TemplateOptions& options, Console& console);

// ---- run -------------------------------------------------------------------

// A run of an open book.
struct RunBookOptions {
  std::string period;                  // empty: the book's only period
  std::string type;                    // empty: the book's only payroll type
  std::vector<std::string> loans;      // PRESTAMO of each loan to run; empty: all
  std::vector<std::string> employees;  // EMPLEADO of each employee whose loans run too
  bool trace = false;                  // trace switch on for every interest concept
  bool dry_run = false;                // store nothing
  Format format = Format::kTable;
  bool progress = false;            // progress bar on stderr
  bool all_rows = false;            // html: every row, no cap
  JournalNote journal;              // the command line and user of the run's entry
  int decimals = kDefaultDecimals;  // the places amounts show with in table and html
};

struct RunSummary : RunCounts {
  std::string period;
  std::string type;
  bool stored = false;
};

// Runs BOOK (opened for writing unless OPTIONS.dry_run) and prints the
// result to OUT; the warnings on the period go to NOTICES. A run stores
// everything or nothing, and prints nothing until it is stored. STORED, when
// given, holds what was run once it is stored, should the printing fail.
RunSummary run_book(Book& book, const RunBookOptions& options, std::FILE* out, Notices& notices,
                    RunSummary* stored = nullptr);

struct RunOptions {
  std::string book;
  RunBookOptions run;
  std::string output = kToStandardOutput;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// Runs the book OPTIONS names into OPTIONS.output.
RunSummary run(const RunOptions& options, Console& console);

// ---- report ----------------------------------------------------------------

// Prints the stored run of PERIOD and TYPE (empty: the book's only one) to
// OUT; WITH_TRACE adds the trace lines to a table; ALL_ROWS lifts the HTML
// row cap; amounts show with DECIMALS places in table and html. How the
// period was taken, when it was, goes to NOTICES.
void report_run(Book& book, const std::string& period, const std::string& type, Format format, bool with_trace,
                std::FILE* out, bool all_rows, Notices& notices, int decimals = kDefaultDecimals);

// What `report --by` totals the deductions by: nothing (the run itself), the
// concept code, the loan class and concept, or the employee and concept.
enum class Grouping { kNone, kConcept, kClass, kEmployee };

// The groupings --by names, each with its name.
struct GroupingName {
  std::string_view name;
  Grouping grouping;
};
const std::vector<GroupingName>& groupings();

// The names of the groupings as a sentence lists them: "concept, class or employee".
std::string grouping_names();

struct ReportOptions {
  std::string book;
  std::string period;
  std::string type;
  Format format = Format::kTable;
  bool trace = false;
  std::string output = kToStandardOutput;
  bool all_rows = false;
  int decimals = kDefaultDecimals;
  Grouping by = Grouping::kNone;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// Prints the register of the stored run OPTIONS names (OPTIONS.by not
// kNone) to OUT: per concept code, and per class or employee, the count of
// loans, of entries and the exact total; then the totals per concept and of
// all. How the period was taken, when it was, goes to NOTICES.
void report_register(Book& book, const ReportOptions& options, std::FILE* out, Notices& notices);

// Prints the stored run OPTIONS names into OPTIONS.output; with OPTIONS.by,
// its register.
void report(const ReportOptions& options, Console& console);

// ---- statement -------------------------------------------------------------

struct StatementOptions {
  std::string book;
  std::string loan;      // PRESTAMO; or
  std::string employee;  // EMPLEADO: all their loans
  Format format = Format::kTable;
  int decimals = kDefaultDecimals;
  std::string output = kToStandardOutput;
};

// The balance and last interest date (MSP:F_Ult_Int, a day number, 0 for
// none) a loan ran with in a stored run, and where they come from.
struct LoanRunInputs {
  enum class Source { kAsRun, kLoanNow };
  double balance = 0;
  std::int32_t F_Ult_Int = 0;
  Source source = Source::kLoanNow;
};

// The inputs LOAN ran with in RUN: the one place a statement takes them
// from. As the run kept them (source kAsRun); for a run that kept none (one
// stored before its book was upgraded), the loan's fields as the book holds
// them now (source kLoanNow).
LoanRunInputs inputs_ran_with(Book& book, const Loan& loan, const LoanRun& run);

// The statement OPTIONS asks for (one of --loan and --employee): a row per
// stored run of each loan, in the order of the periods, then the totals per
// loan and, for several loans, of all. Bad input for an unknown loan, an
// employee without loans, or neither or both named.
Listing loan_statement(Book& book, const StatementOptions& options);

// Writes the statement OPTIONS asks for into OPTIONS.output.
void statement(const StatementOptions& options, Console& console);

// ---- journal ---------------------------------------------------------------

struct AccountsJournalOptions {
  std::string book;
  std::string period;    // empty: the book's only period, or the latest
  std::string type;      // empty: the book's only payroll type
  std::string accounts;  // the mapping file: concept,debit,credit
  Format format = Format::kTable;
  int decimals = kDefaultDecimals;
  std::string output = kToStandardOutput;
};

// The accounts of one concept code, from row ROW of the mapping file.
struct ConceptAccounts {
  std::string concept_code, debit, credit;
  std::size_t row = 0;
};

// A mapping file read: its concepts' accounts, or the problems of its rows
// ("FILE: row N: WHAT"), each a line.
struct AccountsReading {
  std::vector<ConceptAccounts> accounts;
  std::vector<std::string> problems;
};

// The mapping TEXT of the file SHOWN: CSV, a header row concept,debit,credit
// (any case), then a row per concept code: the code, the account debited,
// the account credited; every row checked (three fields, none empty or with
// spaces at an end or control characters, two accounts that differ, each
// concept once). Empty lines are passed over.
AccountsReading read_accounts(std::string_view text, std::string_view shown);

struct AccountsJournalSummary {
  std::string period, type;
  std::int64_t entries = 0;           // one per concept code
  std::vector<std::string> problems;  // of the mapping file; then nothing was written
};

// Writes the journal of the stored run OPTIONS names into OPTIONS.output:
// per concept code, in the order the codes first come in the run, a debit
// line and a credit line of the concept's exact total (reversed when it is
// below zero), each with the period and the reference PERIOD/TYPE/CONCEPT;
// then the totals of debits and credits, which are equal. Bad input, with
// nothing written, for a concept of the run the mapping does not name.
AccountsJournalSummary accounts_journal(const AccountsJournalOptions& options, Console& console);

// ---- completion ---------------------------------------------------------------

// The most ids the shell is offered at once.
inline constexpr std::size_t kMostCompleted = 200;

// Writes to OUT the ids of KIND ("period", "type", "loan" or "employee") in
// the book at BOOK_PATH that begin with PREFIX, each ended by a NUL, in book
// order; nothing for any other kind.
void complete_ids(const std::string& book_path, std::string_view kind, std::string_view prefix, std::FILE* out);

// ---- explain, check, compare -------------------------------------------------

struct ExplainOptions {
  std::string book;
  std::string loan;      // PRESTAMO
  std::string employee;  // EMPLEADO: each of their loans, instead of one loan
  std::string period;
  std::string type;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// Explains one loan's deductions on the console's standard output.
void explain(const ExplainOptions& options, Console& console);

struct CheckOptions {
  std::string book;
  std::string head;  // a digest the journal must end in or pass through; empty: none
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// Lists the book's findings on the console's standard output; returns how
// many.
std::int64_t check(const CheckOptions& options, Console& console);

struct CompareBookOptions {
  std::string book;
  CompareOptions runs;
  std::string output = kToStandardOutput;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// Compares two stored runs into OPTIONS.output.
CompareSummary compare(const CompareBookOptions& options, Console& console);

// ---- upgrade, log -------------------------------------------------------------

struct UpgradeOptions {
  std::string book;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// Upgrades the book OPTIONS names to this version, keeping a copy beside it.
UpgradeResult upgrade(const UpgradeOptions& options, Console& console);

struct LogOptions {
  std::string book;
  Format format = Format::kTable;
  bool head = false;  // only the last entry's digest
  std::string output = kToStandardOutput;
};

// Prints the book's journal, oldest first, or only its head, into
// OPTIONS.output.
void log(const LogOptions& options, Console& console);

// ---- close, reopen ---------------------------------------------------------------

struct CloseOptions {
  std::string book;
  std::string period;  // empty: the book's only or latest period
  std::string type;    // empty: the book's only payroll type
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

struct ReopenOptions {
  std::string book;
  std::string period;
  std::string type;
  std::string reason;  // required: not empty, not blank
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
};

// What close or reopen did: the run's period and type, since when, and how
// many loans' last interest dates it moved on or put back.
struct CloseResult {
  std::string period;
  std::string type;
  std::string since;
  std::int64_t moved = 0;
};

// Closes the stored run OPTIONS names, moving its loans' last interest dates
// on; refused when there is none or it is closed already.
CloseResult close(const CloseOptions& options, Console& console);

// Reopens the closed run OPTIONS names, putting the dates back; refused
// without a reason, when it is not closed, or when a later period of its
// type has run since.
CloseResult reopen(const ReopenOptions& options, Console& console);

}  // namespace zendra::workbench

#endif
