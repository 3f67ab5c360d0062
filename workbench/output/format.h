// SPDX-License-Identifier: Apache-2.0
// The output formats, in one table, and the writers every result goes
// through: a run's results (`run`, `report`) and a comparison of two runs
// (`compare`), and a book's journal (`log`).
//
//   table  aligned columns: the deductions (the columns of
//          kDeductionColumns, deduction_row.h), the totals per concept, the loan fields filled in, and
//          the trace lines when asked for; amounts to DECIMALS places
//          (money.h), each column of numbers aligned on the decimal point;
//          columns padded by the columns their texts take on a terminal
//   csv    the deductions only, with a header row; values exact
//   json   {"period", "type", "state" (a report's), "deductions", "loans",
//          "trace", "totals"};
//          values are JSON numbers that read back as the same double
//   html   one self-contained page (workbench/output/html.h), amounts
//          to DECIMALS places
//   xlsx   a spreadsheet, a sheet per table, typed numbers and dates, the
//          header row frozen (workbench/output/xlsx.cpp); only into a file
//
// A writer takes the rows in any order and holds them in temporary files, so
// memory stays flat however large the result; write() prints the whole
// result once it is complete, so a failed run prints nothing. Totals are
// exact sums, rounded once, the same in every order the values may come in.
#ifndef ZENDRA_WORKBENCH_OUTPUT_FORMAT_H
#define ZENDRA_WORKBENCH_OUTPUT_FORMAT_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/output/compare_result.h"
#include "workbench/output/deduction_row.h"
#include "workbench/output/escape.h"
#include "workbench/output/html_inputs.h"
#include "workbench/output/journal_result.h"
#include "workbench/output/listing.h"
#include "workbench/output/money.h"
#include "workbench/output/run_state.h"

namespace zendra::workbench {

enum class Format { kTable, kCsv, kJson, kHtml, kXlsx };

// The writer of a run's results.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // A deduction, in the columns of kDeductionColumns.
  virtual void deduction(const DeductionRow& row) = 0;
  // A loan that was run, with its two fields after the call; FILLED when the
  // call filled either in.
  virtual void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool filled) = 0;
  // A trace line, its padding cut off.
  virtual void trace(std::string_view prestamo, std::string_view texto) = 0;
  // False when the writer shows no trace line: then it is given none.
  virtual bool shows_trace() const { return true; }
  // Prints the whole result to OUT.
  virtual void write(std::FILE* out) = 0;
};

// The writer of a comparison of two runs.
class CompareSink {
 public:
  virtual ~CompareSink() = default;
  // A row of the loan PRESTAMO of employee EMPLEADO.
  virtual void row(std::string_view prestamo, std::string_view empleado, const CompareRow& r) = 0;
  // Prints the whole comparison to OUT: HEADING, the rows, the TOTALS.
  virtual void write(std::FILE* out, const CompareHeading& heading, const std::vector<ConceptTotal>& totals) = 0;
};

// What a run's writer is told: the run of PERIOD and TYPE; WITH_TRACE: the
// table shows the trace lines too (the JSON always has them; the CSV never);
// PAGE: the HTML page's header, findings and explanations, asked for once
// when an HTML writer is made (empty: a page without them); DECIMALS: the
// places amounts show with where people read them (money.h); STATE: the
// stored run's state, which a report shows in its heading (nothing: a run
// being made, which shows none).
struct RunOutput {
  std::string_view period;
  std::string_view type;
  bool with_trace = false;
  std::function<HtmlInputs()> page;
  int decimals = kDefaultDecimals;
  std::optional<RunState> state;
};

// One output format, declared once in the table of formats: its name on the
// command line, the few words --help says of it, and its writers.
struct FormatEntry {
  Format format;
  std::string_view name;
  std::string_view help;
  std::unique_ptr<ResultSink> (*run)(const RunOutput& run);
  std::unique_ptr<CompareSink> (*compare)(int decimals);
  // Writes a book's journal of commands (`log`) to OUT.
  void (*journal)(std::FILE* out, const JournalListing& journal);
  // Writes a listing (listing.h) to OUT, amounts people read to DECIMALS places.
  void (*listing)(const Listing& listing, int decimals, std::FILE* out);
  // True when the format writes only into a file named with --output.
  bool file_only = false;
};

// Every format, the default (table) first.
const std::vector<FormatEntry>& formats();

// The names of every format as a sentence lists them: "table, csv, json or html".
std::string format_names();

// The format named NAME; a Failure naming the formats otherwise.
Format format_named(std::string_view name);

// The writer in FORMAT of the run of PERIOD and TYPE (see RunOutput).
std::unique_ptr<ResultSink> make_sink(Format format, std::string_view period, std::string_view type, bool with_trace,
                                      std::function<HtmlInputs()> page = {}, int decimals = kDefaultDecimals,
                                      std::optional<RunState> state = {});

// Refuses (bad input) FORMAT into OUTPUT ("-": standard output) when the
// format writes only into a named file.
void check_output_of(Format format, std::string_view output);

// Writes LISTING in FORMAT to OUT, amounts people read to DECIMALS places.
void write_listing(Format format, const Listing& listing, int decimals, std::FILE* out);

// The writer in FORMAT of a comparison of two runs, amounts that people read
// to DECIMALS places.
std::unique_ptr<CompareSink> make_compare_sink(Format format, int decimals = kDefaultDecimals);

// Writes the journal JOURNAL in FORMAT to OUT.
void write_journal(Format format, std::FILE* out, const JournalListing& journal);

}  // namespace zendra::workbench

#endif
