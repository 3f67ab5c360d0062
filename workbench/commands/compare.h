// SPDX-License-Identifier: Apache-2.0
// `zendra compare`: two stored runs of one payroll type, loan by loan and
// concept by concept, and why each deduction changed.
//
// One row per loan and deduction (interest, insurance) present in either
// run, under its code as posted: its value in each, the difference (later
// less earlier, an absent value counting 0, exact on the values as written),
// the change in percent of the earlier value, and a status: "new" (only in
// the later run), "ended" (only in the earlier), "changed" or "same". Which
// posting is which kind is what each run stored (in a book of version 1, by
// version1_kind). For a changed, new or ended row the reason comes from what
// the two runs kept each loan ran with (run_inputs): the stored inputs that
// differ and take part in the row's deduction, old -> new, then the working
// values that the module's rules (zendra/rules.hpp) give for them and that
// differ, and the fields each run filled in; a loan a run did not run is
// said so. A run that kept no inputs is compared as before: the loan runs
// once more for each of the two periods on its data as the book holds it now,
// trace on and nothing stored, the reason names the working values its trace
// lines show differing (or, when a re-run no longer gives what its run
// stored, says the loan's data changed since, with both values), and it says
// first that the run kept no inputs. Then the totals per concept code of each
// run and their difference.
//
//   table  aligned columns, amounts to the cent (--decimals), then the totals
//   csv    the rows with a header, values exact
//   json   {"from", "to", "type", "rows": [{"PRESTAMO", "EMPLEADO",
//          "Concepto", "from", "to", "change", "status", "reason"}],
//          "totals": {CONCEPT: {"from", "to", "change"}}}; values as JSON
//          numbers that read back as the same double, null where absent
//   html   one page in the run report's look, rows by the size of the change,
//          amounts as in the table
//
// The runs stream side by side in loan order (one cursor each, on the run's
// index) beside the loans, one loan at a time, and the rows are spooled to a
// temporary file: memory stays flat however large the book. The HTML page
// keeps only the kDefaultRowCap largest changes. Nothing is written to the
// book, which is read in one read transaction.
#ifndef ZENDRA_WORKBENCH_COMMANDS_COMPARE_H
#define ZENDRA_WORKBENCH_COMMANDS_COMPARE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "workbench/book/book.h"
#include "workbench/output/format.h"

namespace zendra::workbench {

struct CompareOptions {
  std::string from;  // the earlier period
  std::string to;    // the later period
  std::string type;  // empty: the book's only payroll type
  Format format = Format::kTable;
  bool changed_only = false;        // leave out the rows that are the same
  int decimals = kDefaultDecimals;  // the places amounts show with in table and html
};

struct CompareSummary {
  std::string from, to, type;
  std::int64_t added = 0, ended = 0, changed = 0, same = 0;
};

// Compares the stored runs OPTIONS names in BOOK and prints the result to
// OUT. Bad input (an unknown period or type, the same period twice, a period
// with no stored run) is a Failure before anything is printed.
CompareSummary compare_runs(Book& book, const CompareOptions& options, std::FILE* out);

}  // namespace zendra::workbench

#endif
