// SPDX-License-Identifier: Apache-2.0
// The results of a run, as `run` and `report` print them.
//
//   table  aligned columns: the deductions (PRESTAMO, EMPLEADO, Concepto,
//          Valor), the totals per concept, the loan fields filled in, and
//          the trace lines when asked for; values exact, in plain decimal
//          notation, each column of numbers aligned on the decimal point;
//          columns padded by the columns their texts take on a terminal
//   csv    the deductions only, with a header row; values exact
//   json   {"period", "type", "deductions", "loans", "trace", "totals"};
//          values are JSON numbers that read back as the same double
//
// A sink takes the rows in any order and holds them in temporary files, so
// memory stays flat however large the run; write() prints the whole result
// once the run is stored, so a failed run prints nothing. Totals are exact
// sums, rounded once, the same in every order the values may come in.
#ifndef ZENDRA_WORKBENCH_OUTPUT_FORMAT_H
#define ZENDRA_WORKBENCH_OUTPUT_FORMAT_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/output/exact_sum.h"

namespace zendra::workbench {

enum class Format { kTable, kCsv, kJson, kHtml };  // html: workbench/html_report.h

class ResultSink;

// One output format, declared once in the list of formats: its name on the
// command line, the few words --help says of it, and the sink of a run's
// results (for PERIOD and TYPE; WITH_TRACE: the table shows the trace lines).
struct FormatEntry {
  Format format;
  std::string_view name;
  std::string_view help;
  std::unique_ptr<ResultSink> (*sink)(std::string_view period, std::string_view type, bool with_trace);
};

// Every format, the default (table) first.
const std::vector<FormatEntry>& formats();

// The names of every format as a sentence lists them: "table, csv, json or html".
std::string format_names();

// The format named NAME; a Failure naming the formats otherwise.
Format format_named(std::string_view name);

// A temporary file that text is appended to and later read back or copied
// out. Writes gather in memory and go to the file 256 KiB at a time.
class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void put(std::string_view text);
  // Appends TEXT as a field: its length, a number that goes with it, then
  // its bytes.
  void put_field(std::string_view text, std::uint32_t number = 0);
  // Starts reading from the beginning.
  void rewind();
  // Reads the next field: TEXT views its bytes until the next read, NUMBER
  // is the number put with it. False at the end.
  bool get_field(std::string_view& text, std::uint32_t& number);
  // Copies everything put to OUT.
  void copy_to(std::FILE* out);

 private:
  void flush();
  // Makes the next N bytes lie together in the chunk; false when fewer are left.
  bool ensure(std::size_t n);

  std::FILE* file_;
  std::string pending_;  // written, not yet in the file
  std::string chunk_;    // read back, not yet taken
  std::size_t chunk_at_ = 0;
};

// Sums per concept code, in the order the codes first came.
class Totals {
 public:
  struct Total {
    std::string concept_code;
    std::int64_t entries = 0;
    double value = 0;  // the exact sum so far, rounded once
    ExactSum sum;
  };
  void add(std::string_view concept_code, double value);
  const std::vector<Total>& all() const noexcept { return totals_; }

 private:
  std::vector<Total> totals_;
};

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void deduction(std::string_view prestamo, std::string_view empleado, std::string_view concepto,
                         double valor) = 0;
  // A loan that was run, with its two fields after the call; FILLED when the
  // call filled either in.
  virtual void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool filled) = 0;
  // A trace line, its padding cut off.
  virtual void trace(std::string_view prestamo, std::string_view texto) = 0;
  // Prints the whole result to OUT.
  virtual void write(std::FILE* out) = 0;
};

// A sink for the run of PERIOD and TYPE. WITH_TRACE: the table shows the
// trace lines too (the JSON always has them; the CSV never).
std::unique_ptr<ResultSink> make_sink(Format format, std::string_view period, std::string_view type, bool with_trace);

// TEXT as a JSON string; bytes that are no UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// VALUE as a JSON number that reads back as VALUE; null when not finite.
std::string json_number(double value);

// TEXT as a CSV field, quoted when it must be; or appended to OUT. A text
// that starts with "=", "+", "-", "@", a tab or a carriage return, which a
// spreadsheet would take for a formula, gets a leading "'". Numbers are
// never given as text fields: a negative Valor stays a number.
std::string csv_field(std::string_view text);
void append_csv_field(std::string& out, std::string_view text);

// TEXT for a table cell or a line on a terminal: control bytes and bytes
// that are no UTF-8 shown as \xNN; C1 controls, line and paragraph
// separators and the controls that reorder text (U+200E, U+200F, U+061C,
// U+202A to U+202E, U+2066 to U+2069) as \u{XXXX}, so no text can move or
// hide what the terminal shows around it.
std::string cell(std::string_view text);

// The most columns a table cell takes but in the last column: a longer one
// is cut, never within a character, and ends in an ellipsis. Every host text but Calendar (70) fits.
inline constexpr std::size_t kCellCap = 60;

// A table of text columns: the header, then each row, the columns padded to
// their widest cell (at most kCellCap) by display width; RIGHT marks the
// columns of numbers: their cells line up on the decimal point (a cell
// without one ends where the points are), the header to the right.
class TableSpool {
 public:
  TableSpool(std::vector<std::string> header, std::vector<bool> right);
  void row(std::initializer_list<std::string_view> cells);
  std::int64_t rows() const noexcept { return rows_; }
  void write(std::FILE* out);

 private:
  std::vector<std::string> header_;
  std::vector<bool> right_;
  std::vector<std::size_t> widths_;
  // Per column of numbers: the widest part before the point and from it on.
  std::vector<std::size_t> whole_widths_, fraction_widths_;
  Spool spool_;
  std::string shown_;
  std::int64_t rows_ = 0;
};

}  // namespace zendra::workbench

#endif
