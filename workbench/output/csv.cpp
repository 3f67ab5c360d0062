// SPDX-License-Identifier: Apache-2.0
// The CSV format: the rows with a header, values exact.
#include <string>

#include "workbench/output/file.h"
#include "workbench/output/spool.h"
#include "workbench/output/writers.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// Copies the rows spooled in ROWS to OUT: byte for byte into a file or a
// pipe, and onto a terminal with nothing in them that a terminal would obey.
void copy_rows(Spool& rows, std::FILE* out) {
  if (is_terminal(out)) {
    rows.copy_to_terminal(out);
  } else {
    rows.copy_to(out);
  }
}

// A run's deductions.
class CsvRun final : public ResultSink {
 public:
  void deduction(const DeductionRow& row) override {
    line_.clear();
    for (const DeductionColumn& c : kDeductionColumns) {
      if (!line_.empty()) line_ += ',';
      if (c.amount()) {
        append_exact_real(line_, row.Valor);
      } else {
        append_csv_field(line_, row.*c.text);
      }
    }
    line_ += '\n';
    rows_.put(line_);
  }
  void loan(std::string_view, std::int32_t, std::int32_t, bool) override {}
  void trace(std::string_view, std::string_view) override {}
  bool shows_trace() const override { return false; }
  void write(std::FILE* out) override {
    std::string header;
    for (const DeductionColumn& c : kDeductionColumns) header.append(header.empty() ? "" : ",").append(c.name);
    header += '\n';
    std::fputs(header.c_str(), out);
    copy_rows(rows_, out);
  }

 private:
  Spool rows_;
  std::string line_;
};

// A comparison's rows.
class CsvCompare final : public CompareSink {
 public:
  void row(std::string_view prestamo, std::string_view empleado, const CompareRow& r) override {
    line_.clear();
    for (const std::string_view f : {prestamo, empleado, std::string_view(r.Concepto)}) {
      append_csv_field(line_, f);
      line_ += ',';
    }
    if (r.from) append_exact_real(line_, *r.from);
    line_ += ',';
    if (r.to) append_exact_real(line_, *r.to);
    line_ += ',';
    const double change = r.change();
    append_exact_real(line_, change);
    line_ += ',';
    if (const auto p = r.percent_of(change)) append_exact_real(line_, *p);
    line_ += ',';
    line_ += status_name(r.status);
    line_ += ',';
    append_csv_field(line_, r.reason);
    line_ += '\n';
    rows_.put(line_);
  }
  void write(std::FILE* out, const CompareHeading&, const std::vector<ConceptTotal>&) override {
    std::fputs("PRESTAMO,EMPLEADO,Concepto,from,to,change,change_percent,status,reason\n", out);
    copy_rows(rows_, out);
  }

 private:
  Spool rows_;
  std::string line_;
};

}  // namespace

std::unique_ptr<ResultSink> make_csv_sink(const RunOutput&) { return std::make_unique<CsvRun>(); }

std::unique_ptr<CompareSink> make_csv_compare(int /*decimals: values exact*/) { return std::make_unique<CsvCompare>(); }

}  // namespace zendra::workbench
