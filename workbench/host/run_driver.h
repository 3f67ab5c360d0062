// SPDX-License-Identifier: Apache-2.0
// `zendra run` and `zendra report`: a payroll run over the book, and the
// stored results of one.
//
// A run takes the period and payroll type (either may be left out when the
// book holds only one), and runs the module on each loan of the book, or on
// each named one, in book order, one loan at a time: it never holds the book
// in memory. Unless it is a dry run, everything is stored in one transaction
// taken at the start: the deductions, the trace lines, and the loan fields the
// module filled in (into the loan and into the run's record of fills). A run
// of a period and payroll type stored before replaces that run's deductions
// and trace lines for the loans it runs, so no deduction is ever stored
// twice; its record of the loan fields filled in is kept (the loans keep
// them), and `run` lists those loans under the fields filled in as `report`
// does. A period
// that `check` flags (no dates, or an end before its start) is run, with a
// warning of one line each. Nothing is printed until the run is stored; a run that fails stores
// nothing and prints nothing but its error.
#ifndef ZENDRA_WORKBENCH_HOST_RUN_DRIVER_H
#define ZENDRA_WORKBENCH_HOST_RUN_DRIVER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/output/format.h"

namespace zendra::workbench {

struct RunOptions {
  std::string period;              // empty: the book's only period
  std::string type;                // empty: the book's only payroll type
  std::vector<std::string> loans;  // PRESTAMO of each loan to run; empty: all
  bool trace = false;              // trace switch on for every interest concept
  bool dry_run = false;            // store nothing
  Format format = Format::kTable;
  bool progress = false;         // progress bar on stderr
  std::FILE* warnings = stderr;  // where the warnings on the period go
  bool all_rows = false;         // html: every row, no cap
};

struct RunSummary {
  std::string period;
  std::string type;
  std::int64_t loans = 0;
  std::int64_t deductions = 0;
  std::int64_t trace_lines = 0;
  std::int64_t filled = 0;  // loans whose fields the module filled in
  bool stored = false;
};

// Runs the book (opened for writing unless OPTIONS.dry_run) and prints the
// result to OUT.
RunSummary run_book(Book& book, const RunOptions& options, std::FILE* out);

// Prints the stored run of PERIOD and TYPE (empty: the book's only one) to
// OUT; WITH_TRACE adds the trace lines to a table; ALL_ROWS lifts the HTML row cap.
void report_run(Book& book, const std::string& period, const std::string& type, Format format, bool with_trace,
                std::FILE* out, bool all_rows = false);

}  // namespace zendra::workbench

#endif
