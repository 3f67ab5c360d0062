// SPDX-License-Identifier: Apache-2.0
// The table format: aligned columns for a terminal, and the text forms of
// check and explain.
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "workbench/output/money.h"
#include "workbench/output/spool.h"
#include "workbench/output/table_spool.h"
#include "workbench/output/text_forms.h"
#include "workbench/output/writers.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The deductions table's header, and which of its columns are amounts.
std::vector<std::string> deduction_header() {
  // The names, the amount flags and the cells in TableRun::deduction all walk kDeductionColumns in
  // order, so a column added there stays in step in all three.
  std::vector<std::string> header;
  for (const DeductionColumn& c : kDeductionColumns) header.emplace_back(c.name);
  return header;
}
std::vector<bool> deduction_amounts() {
  std::vector<bool> amounts;
  for (const DeductionColumn& c : kDeductionColumns) amounts.push_back(c.amount());
  return amounts;
}

// A run's deductions, totals, filled fields and trace lines as tables.
class TableRun final : public ResultSink {
 public:
  // The period and type are copied into strings, so the caller's text need not outlive the
  // constructor.
  TableRun(std::string_view period, std::string_view type, bool with_trace, int decimals, std::optional<RunState> state)
      : period_(period), type_(type), with_trace_(with_trace), decimals_(decimals), state_(std::move(state)) {}

  void deduction(const DeductionRow& row) override {
    // The amount's text lives in a member because the cells below are only views; it has to last
    // until deductions_.row has copied them into its record.
    value_ = money_text(row.Valor, decimals_);
    std::array<std::string_view, std::size(kDeductionColumns)> cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const DeductionColumn& c = kDeductionColumns[i];
      // For a text column, c.text is a pointer to a member of the row, so the column list itself
      // says which field fills the cell.
      cells[i] = c.amount() ? std::string_view(value_) : row.*c.text;
    }
    deductions_.row(cells);
    // The total gets the amount itself, not the text already rounded to decimals_, so rounding for
    // display never enters the sum.
    totals_.add(row.Concepto, row.Valor);
  }
  void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool filled) override {
    // Only loans with filled fields get a row. The strings made here live to the end of the
    // statement, and by then row has copied their bytes.
    if (filled) filled_.row({prestamo, iso_date(f_ult_int), std::to_string(per_i)});
  }
  void trace(std::string_view prestamo, std::string_view texto) override {
    if (with_trace_) trace_.row({prestamo, texto});
  }
  // Tells the caller whether trace lines are of use; trace drops them by the same flag if they
  // come anyway.
  bool shows_trace() const override { return with_trace_; }
  void write(std::FILE* out) override {
    std::fprintf(out, "Period %s, payroll type %s", cell(period_).c_str(), cell(type_).c_str());
    // Without a run state the heading line simply ends after the payroll type.
    if (state_) std::fprintf(out, ": %s", cell(run_state_text(state_->closed, state_->since, state_->reason)).c_str());
    std::fputs("\n\n", out);
    // An empty deductions table is replaced by a sentence, while the later sections vanish with
    // their titles when they have no rows.
    if (deductions_.rows()) {
      deductions_.write(out);
    } else {
      std::fputs("No deductions.\n", out);
    }
    // This table is built only now, because the sums are not final until the last deduction has
    // come. Its amounts are formed from the exact sum, not from the rounded value beside it.
    TableSpool totals({"Concepto", "Entries", "Valor"}, {false, true, true});
    for (const auto& t : totals_.all())
      totals.row({t.concept_code, std::to_string(t.entries), money_text(t.sum, decimals_)});
    if (totals.rows()) {
      std::fputs("\nTotals\n", out);
      totals.write(out);
    }
    if (filled_.rows()) {
      std::fputs("\nLoan fields filled in\n", out);
      filled_.write(out);
    }
    if (with_trace_ && trace_.rows()) {
      std::fputs("\nTrace\n", out);
      trace_.write(out);
    }
  }

 private:
  std::string period_, type_;
  bool with_trace_;
  int decimals_;
  std::optional<RunState> state_;
  // In each of these tables the flags match the names by position, true for a column of numbers,
  // so the two lists must keep the same length and order.
  TableSpool deductions_{deduction_header(), deduction_amounts()};
  TableSpool filled_{{"PRESTAMO", "F_Ult_Int", "Per_I"}, {false, false, true}};
  TableSpool trace_{{"PRESTAMO", "Texto"}, {false, false}};
  Totals totals_;
  std::string value_;
};

// A comparison's rows and totals as tables, amounts to DECIMALS places.
class TableCompare final : public CompareSink {
 public:
  explicit TableCompare(int decimals) : decimals_(decimals) {}
  void row(std::string_view prestamo, std::string_view empleado, const CompareRow& r) override {
    // The change is worked out once, so the amount and the percentage on a row come from the same
    // number.
    const double change = r.change();
    rows_.row({prestamo, empleado, r.Concepto, shown_value(r.from, decimals_), shown_value(r.to, decimals_),
               money_text(change, decimals_), percent_text(r.percent_of(change)), status_name(r.status), r.reason});
  }
  void write(std::FILE* out, const CompareHeading& h, const std::vector<ConceptTotal>& totals) override {
    // The heading is written before the spooled rows, so the counts can stand above them although
    // rows were added first.
    std::fprintf(out, "Period %s against %s, payroll type %s: %s\n\n", cell(h.to.period).c_str(),
                 cell(h.from.period).c_str(), cell(h.type).c_str(), counts_line(h).c_str());
    if (rows_.rows()) {
      rows_.write(out);
    } else {
      std::fputs("No rows.\n", out);
    }
    TableSpool t({"Concepto", "from", "to", "change"}, {false, true, true, true});
    // The sums come from the caller here, unlike in TableRun, which adds them up as rows arrive.
    for (const auto& c : totals) {
      t.row({c.Concepto, money_text(c.from_sum, decimals_), money_text(c.to_sum, decimals_),
             money_text(c.change(), decimals_)});
    }
    if (t.rows()) {
      std::fputs("\nTotals\n", out);
      t.write(out);
    }
  }

 private:
  int decimals_;
  // The five amount and percentage columns line up on the point; status and reason after them are
  // text, and reason, being last, is never cut.
  TableSpool rows_{{"PRESTAMO", "EMPLEADO", "Concepto", "from", "to", "change", "change %", "status", "reason"},
                   {false, false, false, true, true, true, true, false, false}};
};

}  // namespace

std::unique_ptr<ResultSink> make_table_sink(const RunOutput& run) {
  return std::make_unique<TableRun>(run.period, run.type, run.with_trace, run.decimals, run.state);
}

std::unique_ptr<CompareSink> make_table_compare(int decimals) { return std::make_unique<TableCompare>(decimals); }

// Builds the start of a finding's line: kind "loan" and a name that name_of gives as P-1 make
// "loan P-1: ", with the space after the colon included, so the message follows directly.
std::string finding_head(std::string_view kind, std::string_view name) {
  std::string head(kind);
  head += ' ';
  head += name_of(name);
  head += ": ";
  return head;
}

void FindingWriter::finding(std::string_view kind, std::string_view name, const std::string& what) {
  std::fprintf(out_, "%s%s\n", finding_head(kind, name).c_str(), what.c_str());
}

void ExplainWriter::title(const std::string& text) { std::fprintf(out_, "%s\n", text.c_str()); }

// The line break in front sets a section off from what came before; title has none, as it opens
// the text.
void ExplainWriter::heading(const std::string& text) { std::fprintf(out_, "\n%s\n", text.c_str()); }

void ExplainWriter::line(const std::string& text, int indent) {
  // An empty string padded to a width of INDENT prints just that many spaces, and none for 0.
  std::fprintf(out_, "%*s%s\n", indent, "", text.c_str());
}

void ExplainWriter::trace_line(const std::string& name, const std::string& text) {
  // The name is padded to three bytes so that the bars of successive lines stand under each other;
  // a longer name is printed whole and pushes its bar to the right. The bars also make spaces at
  // either end of the text visible.
  std::fprintf(out_, "  %-3s|%s|\n", name.c_str(), text.c_str());
}

}  // namespace zendra::workbench
